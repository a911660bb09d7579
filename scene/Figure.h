// Figures: the posable characters on the stage, and the set of them the world holds.
//
// A figure is a skeleton (by index into the skeleton list), the pose it shows, the mesh parts
// that dress it (0 head, 1 body, 2 left hand, 3 right hand, 4 and above props), where it
// stands, and its animation. Every frame it turns its pose into bone matrices with its
// placement and has each part deformed and drawn with them. Figures are numbered from 0 and
// shown to the user as "Sim1" to "Sim4".
//
// TFigure is the plain figure; TEditableFigure adds an undo list and the outfit memory (for
// each figure type, the mesh and texture last chosen for each part). The figure context is
// shared by every figure of the world.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Math.h"
#include "model/Pose.h"
#include "model/Skeleton.h"
#include "undo/TavorinUndo.h"

class TFileCatalogue;
class TFigureSet;
class TNameTable;
class TPoseLibrary;
class TSequencer;
class TByteCursor;
class TTokenLine;

// Part slots.
enum TPartSlot {
  kHeadPart = 0,
  kBodyPart = 1,
  kLeftHandPart = 2,
  kRightHandPart = 3,
  kFirstProp = 4
};
constexpr int kOutfitParts = 8;
constexpr int kOutfitTypes = 7;

// Figure command numbers, shared with the figure set's dispatcher and the control panel.
enum TFigureCommand {
  kCmdLayout = 1,
  kCmdSelectFigure = 2,
  kCmdLoadSelection = 3,
  kCmdClearProps = 5,
  kCmdSaveClipState = 6,
  kCmdRestoreClipState = 7,
  kCmdAdvance = 8,
  kCmdStartAction = 9,
  kCmdReloadTexture = 10,
  kCmdMoveOrTurn = 11,
  kCmdResetPlace = 12,
  kCmdPartFlags = 35,
  kCmdUnsavedParts = 36,
  kCmdSetTime = 38,
  kCmdResetPart = 39,
};

// The selection value of the move and turn command that moves rather than turns.
constexpr int kSelectionMove = -5;

// Shared by every figure of the world; the world fills it.
struct TFigureContext {
  TSkeletonList* skeletons = nullptr;
  TNameTable* morphNames = nullptr;
  TFileCatalogue* catalogue = nullptr;
  TFigureSet* figures = nullptr;
  TPoseLibrary* poseLibrary = nullptr;  // the active library
  TSequencer* sequencer = nullptr;
  int spinMode = 0;  // 0 "Stopped", 1 "Slow", 2 "Fast"
  // The argument of the figure commands: layout number, catalogue entry, part number, or
  // kSelectionMove.
  int selection = 0;
  // The rotation (or, for a move, the x, y, z) of the move and turn command.
  TQuaternion* delta = nullptr;
  // Per-figure animation selections: catalogue entries that start an action.
  std::vector<int> animationSelections = std::vector<int>(4, -1);
  bool oldSliderOrder = false;
  uint8_t blend = 1;  // when 0, deformation ignores blended vertices
  // The control panel's remembered selection, kept per figure.
  int rememberedSelection = 0;
  // The spin angle in degrees, one for all figures.
  float spinAngle = 0;
  // The members the mesh parts use.
  TMeshContext mesh;

  // Points the mesh members at this context's values and makes them the meshes' context.
  void makeCurrent();
};

class TFigure {
 public:
  static constexpr float kStandardHeight = 72.0f;

  TFigure();
  virtual ~TFigure();
  TFigure(const TFigure&) = delete;
  TFigure& operator=(const TFigure&) = delete;

  // What: 1 mesh, 0 texture. Sets the entry when value >= -1 (-2 reads without setting) and
  // returns it; -1 when nothing is remembered.
  virtual int OutfitEntry(int what, int type, int part, int value);
  virtual bool canUndo();
  virtual void SaveUndoState();
  // Records the figure's place before a move or turn of the whole figure; withPose records
  // the animation's change region too (set with beginPoseChange), in the same undo step.
  virtual void SavePlaceUndoState(bool withPose) { (void)withPose; }
  // Records the animation's key times and length before keys move in time.
  virtual void SaveKeyTimesUndoState() {}
  virtual void UndoPose();
  virtual void ClearUndo();
  virtual void DumpUndo(FILE* file);

  void setContext(TFigureContext* context) { context_ = context; }
  TFigureContext* context() const { return context_; }

  // p = -1 adds a part; otherwise p becomes current if valid, and a skeleton s >= 0 is stored
  // (setting the skeleton-changed flag when it differs).
  void selectPart(int part, int skeleton);
  // Reuses the first prop part without a mesh, else appends one; it becomes current.
  void addPart();
  // Loads the catalogue entry of that display name into part p for the figure's skeleton;
  // the context's error text, or nullptr.
  const char* loadIntoPart(int part, const std::string& name);
  // Clears the props, adds a part and has it import the OBJ file.
  const char* importProp(const std::string& path);
  // Empties every part, stores the type and loads what the outfit memory remembers for it.
  // partErrors, when given, receives for each of parts 0..7 the first load message, or
  // nullptr.
  void setFigureType(int type, const char** partErrors = nullptr);
  // The head mesh's category decides the skeleton.
  void chooseSkeletonForMesh(int entry);
  // Steps the animation (after setting its time when time >= 0); the jump time, or -1.
  int showAnimationFrame(int elapsedMs, int time, int expectedLength);
  void editJoint(int joint, const TQuaternion& change, int time, int before, int after);
  // The per-frame update: placement, bone matrices, deformation and drawing.
  void update();
  // The bone matrices without placement, and only that part deformed (not drawn).
  void updatePartForExport(int part);
  void setShownPose(const TPose& source) { pose.copy(source, true); }
  // A figure command with the context's selection value as its argument; target 2 and 3
  // address several figures, any target other than 0 hands part notifications to every part.
  // Our code calls the named forms below; the numbers stay for what stores them.
  int command(int code, int target);
  // Command 3: the catalogue entry loads into the current part; 0, or nonzero with the
  // context's error text.
  int loadEntry(int catalogueEntry);
  // Command 5: the props are cleared.
  void clearProps();
  // Writes the figure as OBJ with its ".rev" bone file beside it.
  const char* exportObj(const std::string& path, const TPose* pose);

  // Builds the placement matrix; with advanceSpin the shared spin angle moves on first when
  // the context spins.
  void buildPlacement(TMatrix4& placement, bool advanceSpin);
  // The figure record of a sequencer state file.
  void writeRecord(FILE* file) const;
  // The three lines of the "<figure>" section.
  void writeState(FILE* file) const;
  // "Sim%d" with the index + 1.
  std::string name() const;

  int partCount() const { return static_cast<int>(parts.size()); }
  TMesh* part(int index) const {
    return index >= 0 && index < partCount() ? parts[static_cast<size_t>(index)].get() : nullptr;
  }
  // Sets the skeleton index; a different one sets the skeleton-changed flag.
  void setSkeleton(int skeleton);
  // Empties every prop part (4 and above).
  void emptyProps();
  // Makes the context the meshes' current one before parts are loaded or changed.
  void makeCurrent();

  std::vector<std::unique_ptr<TMesh>> parts;
  int currentPart = 0;
  int skeleton = 0;
  bool skeletonChanged = true;
  TPose pose;
  TBoneMatrixSet matrices;
  uint8_t hidden = 0;
  float slotOffset = 0;  // -2 .. 2
  float height = kStandardHeight;
  TVector3 position;
  TQuaternion orientation;
  int index = 0;
  TAnimation animation;
  int rememberedSelection = 0;
  int figureType = 0;

 protected:
  TFigureContext* context_ = nullptr;

 private:
  void applyLayout(int layout);
  int loadSelection();
  void startAction(int target);
};

class TEditableFigure : public TFigure {
 public:
  TEditableFigure();
  ~TEditableFigure() override;

  int OutfitEntry(int what, int type, int part, int value) override;
  bool canUndo() override;
  void SaveUndoState() override;
  void SavePlaceUndoState(bool withPose) override;
  void SaveKeyTimesUndoState() override;
  void UndoPose() override;
  void ClearUndo() override;
  void DumpUndo(FILE* file) override;

  static constexpr int kUndoRecords = 64;
  static constexpr int kUndoWords = 10000;

  // Indexed [what][part][type].
  int32_t outfit[2][kOutfitParts][kOutfitTypes];
  CTavorinUndoObject undo{kUndoRecords, kUndoWords};
};

class TFigureSet {
 public:
  static constexpr int kStartFigures = 4;

  // Four figures, editable ones when editable is set.
  explicit TFigureSet(bool editable = true);
  ~TFigureSet();

  int count() const { return static_cast<int>(figures_.size()); }
  TFigure* figure(int index) const {
    return index >= 0 && index < count() ? figures_[static_cast<size_t>(index)].get() : nullptr;
  }
  TFigure* current() const { return figure(current_); }
  int currentIndex() const { return current_; }
  bool editable() const { return editable_; }

  // Sends a command with the context's selection value as its argument (see the figure
  // commands); target 2 every figure, 3 every figure but the current one. Our code calls the
  // named forms below; the numbers stay for what stores them.
  int dispatch(int code, int target);
  // Command 1: the set picks the current figure for the layout (2 "Sim1" to 6 "Four - no
  // offset"), then every figure takes its place in it.
  void arrangeForLayout(int layout);
  // Command 2: that figure becomes current.
  void setCurrentFigure(int figure);
  // Commands 6 and 7 on every figure: a run puts the figures' own animations aside and gives
  // them back.
  void saveClipStates() { dispatch(kCmdSaveClipState, 2); }
  void restoreClipStates() { dispatch(kCmdRestoreClipState, 2); }
  // Command 10 on every figure: the textures are loaded again.
  void reloadTextures() { dispatch(kCmdReloadTexture, 2); }
  // Command 11 on the current figure: moves (selection kSelectionMove) or turns it by delta.
  void moveOrTurn(int selection, TQuaternion& delta);
  // Command 12 on every figure: back to its place.
  void resetPlaces() { dispatch(kCmdResetPlace, 2); }
  // The current figure steps by the elapsed time; the others follow it, restarting together
  // with it when it jumps.
  void advanceAnimations(int elapsedMs);
  // Appended, becomes current, gets the context.
  TFigure* addFigure();
  // A valid index becomes current; the current figure then selects part 0 and the skeleton.
  void selectFigure(int index, int skeleton);
  void setContext(TFigureContext* context);
  TFigureContext* context() const { return context_; }
  std::string currentName() const;
  void updateAll();

  // The figure records of a sequencer state file, every figure in order.
  void writeFigureRecords(FILE* file) const;
  // Reads figure records to the end of the text; nullptr on success, else the message.
  const char* readFigureRecords(TTokenLine& tokens, TByteCursor& text);
  // The "<figure>" section of the control panel's state file.
  void writeState(FILE* file) const;
  // Called when the "<figure>" line has been read; reads to "</figure>" or the end.
  void readState(TTokenLine& tokens, TByteCursor& text);

 private:
  const char* readRecord(TFigure& figure, TTokenLine& tokens, TByteCursor& text);

  TFigureContext* context_ = nullptr;
  std::vector<std::unique_ptr<TFigure>> figures_;
  int current_ = 0;
  bool editable_ = true;
};
