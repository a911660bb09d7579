// The sequencer: scripted sequences of animations ("actions") for the figures.
//
// A sequence is a tree of commands: loops that run their children a fixed or a random number
// of times, random choices of one child, waits for the Step command, and actions that play a
// catalogue animation on each figure they name. There are three sequences: one for Sim1
// alone, one for Sim2 alone, and "Both", whose actions name an animation for each of up to
// four figures. The selected one is edited and run against the view's clock, one Update per
// drawn frame, and all three are saved with the figures in a ".sps" state file.
//
// Trees are walked in display order: a node, then its children, then its next siblings.
// Every walk is iterative, so a tree of any depth read from a file is safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/Animation.h"
#include "assets/Catalogue.h"

class TByteCursor;
class TTokenLine;

// What a run drives: the figures and the animations its actions name. The world that owns the
// sequencer provides it; the sequencer reaches the figures only through it.
class TSequencerStage {
 public:
  // Every figure's own animation moves on by elapsed ms (no run).
  virtual void advanceFigureAnimations(int elapsed) = 0;
  // The action's catalogue entries become the figures' animation selections and start on the
  // target: the figure of that index playing slot 0, or kEveryFigure, each playing its slot.
  static constexpr int kEveryFigure = -1;
  virtual void startAction(const std::vector<int>& entries, int target) = 0;
  // The running action moves on by elapsed ms; true once it has ended.
  virtual bool advanceAction(int elapsed, int target) = 0;
  // A run puts the figures' own animations aside and gives them back when it halts.
  virtual void putAnimationsAside() = 0;
  virtual void giveAnimationsBack() = 0;
  // Loads the catalogue entry an action names into clip, for that figure's skeleton.
  virtual const char* loadActionClip(TAnimation& clip, int entry, int figure) = 0;
  virtual const TFileCatalogue* actionCatalogue() const = 0;
  // The figure records of a state file.
  virtual void writeFigureRecords(FILE* file) = 0;
  virtual const char* readFigureRecords(TTokenLine& tokens, TByteCursor& text) = 0;

 protected:
  ~TSequencerStage() = default;
};

// One command of a tree.
struct TSequenceNode {
  enum TType {
    kUnset = -1,
    kRoot = 0,
    kLoopN = 1,
    kRandomLoop = 2,
    kRandomSelect = 3,
    kAction = 4,
    kWait = 5,
  };
  static constexpr size_t kMaxLabel = 49;

  int type = kUnset;
  TSequenceNode* firstChild = nullptr;
  TSequenceNode* parent = nullptr;
  TSequenceNode* nextSibling = nullptr;
  intptr_t viewItem = 0;  // the node's item in the tree view
  std::string label = "Unset";
  int id = 0;
  // Random select: a child has been chosen; Action: finished; Wait: released.
  bool done = false;
  int remaining = 0;  // loop passes still to run
  int a = 0;          // Random loop: lower bound
  int b = 0;          // Loop*n: count; Random loop: upper bound
  // Action: the catalogue index of the animation each figure plays; -1 is "<Edit>", the
  // figure's own animation.
  std::vector<int> slots;

  // Sets the type and its label; Action slots all become -1. With defaults, "Change node
  // type" bounds too (Loop*n 5, Random loop 1..5).
  void setType(int newType, bool withDefaults);
  // The label the type gives (with the bounds of a loop); an action keeps its own.
  void relabel();
  // At most 49 characters.
  void setLabel(const std::string& text);
  int childCount() const;
  TSequenceNode* childAt(int n) const;
  // The node after this one in display order within the subtree of top, or nullptr.
  TSequenceNode* nextInOrder(const TSequenceNode* top) const;
};

// One tree with its run state.
class TSequence {
 public:
  explicit TSequence(int slotCount);
  TSequence(const TSequence&) = delete;
  TSequence& operator=(const TSequence&) = delete;

  int slotCount() const { return slotCount_; }
  TSequenceNode* root() const { return root_; }
  int nextId() const { return nextId_; }

  // A lone Root (id 1, next id 2); every other node goes to the reuse list.
  void clear();
  // A new Unset node with the next id, taken from the reuse list when it holds one (it keeps
  // its slots). It is linked nowhere.
  TSequenceNode* makeNode();
  // The new Unset node right after the node (not for the root), or nullptr.
  TSequenceNode* AddSibling(int id);
  // The new Unset node as the last child (not under Action, Wait or Unset), or nullptr.
  TSequenceNode* AddChild(int id);
  // The node and its whole subtree go to the reuse list (not the root); false when nothing
  // was deleted.
  bool Delete(int id);
  TSequenceNode* Find(int id) const;
  TSequenceNode* childAt(int id, int n) const;
  // Ids 1, 2, ... in display order.
  void Renumber();
  // Every node in display order, the root first.
  std::vector<TSequenceNode*> nodes() const;

  bool running = false;
  TSequenceNode* current = nullptr;
  bool modified = false;

 private:
  void release(TSequenceNode* top);

  int slotCount_;
  TSequenceNode* root_ = nullptr;
  int nextId_ = 2;
  std::vector<std::unique_ptr<TSequenceNode>> pool_;
  std::vector<TSequenceNode*> reuse_;
};

// What an operation shows in a message box: the text, its caption and the offending node.
struct TSequencerMessage {
  std::string text;
  const char* caption = "";
  int node = -1;  // the node to select in the tree view, -1 for none
  // A state file read to its end although its figure records gave the message.
  bool completed = false;
};

namespace sequencer_messages {
inline constexpr const char* kNoCommands = "No commands defined";
inline constexpr const char* kIllegal = "Illegal stucture";
inline constexpr const char* kLoopCount = "Loop count must be greater than 0";
inline constexpr const char* kNeedsChildren = "Node needs children defining";
inline constexpr const char* kRandomChildren = "Random nodes should have at least 2 children";
inline constexpr const char* kNoChildren = "Node should not have children";
inline constexpr const char* kUnsetNode = "Unset node\n\nChange to command";
inline constexpr const char* kNoActions = "No actions defined";
inline constexpr const char* kUnrecognised = "Unrecognised animation";
inline constexpr const char* kNotState = "Not a state file";
inline constexpr const char* kUnexpected = "Unexpected data in file";
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kOpenOutput = "Failed to open output file";
inline constexpr const char* kWrite = "Failed to write";
inline constexpr const char* kNegative = "Loopcount must be positive";
// Captions.
inline constexpr const char* kStructureError = "Structure error";
inline constexpr const char* kLoadError = "Animation load error";
inline constexpr const char* kReadState = "Read State File";
inline constexpr const char* kUnknownAnimation = "Unknown animation";
inline constexpr const char* kValueError = "Value error";
inline constexpr const char* kWriteState = "Write State File";
}  // namespace sequencer_messages

// 0 for n below 0; else a draw of 0..n from the standard library's rand, never seeded here.
// Doublings and draws stop after 100 steps together, giving 0.
int RandomUpTo(int n);

class TSequencer {
 public:
  enum TState { kIdle = 0, kRunning = 1, kWaiting = 2 };
  enum TSpeed { kNormal = 0, kFourTimes = 1, kTwice = 2, kHalf = 3, kQuarter = 4, kSingleStep = 5 };
  static constexpr int kSequences = 3;
  static constexpr int kBoth = 2;
  // Node changes one Update may make; a tree whose loops never reach an action (a random
  // loop of negative bounds) goes on at the next frame instead of holding the view.
  static constexpr int kMaxTurnsPerUpdate = 10000;

  explicit TSequencer(TSequencerStage* stage = nullptr);
  TSequencer(const TSequencer&) = delete;
  TSequencer& operator=(const TSequencer&) = delete;

  void setStage(TSequencerStage* stage) { stage_ = stage; }

  // Once per drawn frame, with the platform's millisecond clock (or a given time).
  void Update();
  void Update(uint32_t nowMs);
  // "Run": nothing runs when the selected sequence is not valid (the message, caption
  // "Structure error", and the node). Otherwise the run starts and every animation its actions
  // name is loaded once; each load failure is one message (caption "Animation load error").
  std::vector<TSequencerMessage> Start();
  // "Halt": back to idle; the figures get their own animations back.
  void Halt();
  // The first fault of the sequence's tree, or none (empty text). Random loops with their
  // bounds the wrong way round are put right.
  TSequencerMessage Validate(int sequence);
  // The ".sps" file: written through a temporary file renamed over the target.
  TSequencerMessage writeState(const std::string& path);
  // The most a ".sps" file is read: three sequences of labelled nodes and the figures'
  // records, a few kilobytes as users write them; a larger file is "Unexpected data in file",
  // refused without being read.
  static constexpr uint64_t kStateFileBound = uint64_t{16} << 20;
  TSequencerMessage readState(const std::string& path);
  TSequencerMessage readState(std::span<const uint8_t> bytes);
  void writeState(FILE* file);
  bool AnyModified() const;
  void ClearModified();
  // The distinct slot values of the Action nodes of the figure's own sequence (slot 0) and
  // of the Both sequence (slot = figure), in order of first appearance, at most maximum.
  std::vector<int> CollectSequenceAnimations(int figure, int maximum) const;

  // Tree edits on the selected sequence. A run is halted before a node can go or change type.
  TSequenceNode* AddSibling(int id);
  TSequenceNode* AddChild(int id);
  bool Delete(int id);
  // "Change node type": the type with its defaults.
  bool SetNodeType(int id, int type);
  // Slot s of an Action; slot 0 also names the node (the chosen list text).
  bool SetActionSlot(int id, int slot, int entry, const std::string& text);
  // Loop bounds from the edits: which 0 sets a (lower), 1 sets b (count or upper). A negative
  // value is refused ("Loopcount must be positive", caption "Value error").
  TSequencerMessage SetLoopBound(int id, int which, int value);
  // The figure radio buttons: halts, then selects sequence 0..2.
  void SelectSequence(int index);

  // The Step command (and every Speed choice): a step request, and the panel's selected
  // node released when it is a Wait.
  void Step(int selectedNode);
  void SetSpeed(int code) { speed = code; }

  TSequence& sequence(int index) { return *sequences_[static_cast<size_t>(index)]; }
  const TSequence& sequence(int index) const { return *sequences_[static_cast<size_t>(index)]; }
  TSequence& selectedSequence() { return sequence(selected); }
  // The node the selected sequence's run is at, or -1.
  int currentNodeId() const;

  // The frames every clip of a run views, and where each loaded entry's clip lies in them
  // (nullptr for an entry not loaded in this run).
  TAnimation* sharedClip() { return &loader_; }
  const TClipDescriptor* clipOf(int entry) const;

  // Called for every node a run enters (for tracing runs).
  std::function<void(const TSequenceNode&)> onEnter;

  int state = kIdle;
  int64_t lastMs = -1;  // -1 before the first Update
  int selected = 0;
  int speed = kNormal;
  bool stepRequest = false;

 private:
  void resetLoader();
  const char* loadEntry(int entry, int figure);
  void EnterNode(TSequence& sequence, TSequenceNode& node);
  bool NodeTurn(TSequence& sequence, TSequenceNode& node, int elapsed, TSequenceNode*& next);
  void AdvanceSequence(TSequence& sequence, int elapsed);
  // The figure a one-slot sequence plays on (0 Sim1, 1 Sim2), or kEveryFigure for Both.
  int figureTarget(const TSequence& sequence) const;
  void haltForEdit();
  void readFigures(TByteCursor& text, TTokenLine& tokens, TSequencerMessage& result);

  TSequencerStage* stage_ = nullptr;
  std::unique_ptr<TSequence> sequences_[kSequences];
  TAnimation loader_;
  std::unordered_map<int, TClipDescriptor> clips_;
};
