/*
 * Edits, checks and plays trees of commands that drive figure animations through a stage. Start
 * validates the selected tree, has the stage put the figures' own animations aside and copies the
 * named clips into one shared store. From then on each Update scales the elapsed time and lets
 * AdvanceSequence walk the tree: NodeTurn decides whether to stay, descend or move on, and
 * EnterNode prepares a node reached from above or from a sibling. Halt undoes a run, and edits
 * that remove or retype a node halt first. Nodes belong to their sequence's pool and are recycled,
 * so callers address them by id.
 */
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/Clock.h"

namespace {

// Callers compute in 64 bits and narrow here, so an extreme value sticks at the int limit instead
// of overflowing.
int clampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Nodes

void TSequenceNode::setType(int newType, bool withDefaults) {
  // Children are kept whatever the new type is. A loop with children turned into an Action
  // therefore still has them, and Validate reports it.
  type = newType;
  if (withDefaults) {
    // Loop*n gets a 0 and b 5, a random loop 1..5, and the other types 0 and 0.
    a = type == kRandomLoop ? 1 : 0;
    b = type == kLoopN || type == kRandomLoop ? 5 : 0;
  }
  switch (type) {
    case kRoot:
      label = "Root";
      break;
    case kRandomSelect:
      label = "Random";
      break;
    case kAction:
      label = "Unset action";
      // The number of slots stays as makeNode sized it; just the values are reset.
      std::fill(slots.begin(), slots.end(), -1);
      break;
    case kWait:
      label = "Wait";
      break;
    case kLoopN:
    case kRandomLoop:
      // The label is built from a and b, so the defaults have to be in place by now.
      relabel();
      break;
    default:
      // A type code outside the known ones ends up as Unset rather than being stored.
      type = kUnset;
      label = "Unset";
      break;
  }
}

void TSequenceNode::relabel() {
  // Two ints of 11 characters each plus the fixed text take 29 characters, well inside the buffer.
  char text[64];
  if (type == kLoopN) {
    std::snprintf(text, sizeof text, "Loop *%d", b);
  } else if (type == kRandomLoop) {
    std::snprintf(text, sizeof text, "Loop %d..%d", a, b);
  } else {
    return;
  }
  label = text;
}

void TSequenceNode::setLabel(const std::string& text) {
  label = text.substr(0, kMaxLabel);
}

int TSequenceNode::childCount() const {
  int count = 0;
  for (const TSequenceNode* c = firstChild; c; c = c->nextSibling) ++count;
  return count;
}

// n counts from 0. An n past the last child runs off the list and gives nullptr, and a negative
// one is caught at the return.
TSequenceNode* TSequenceNode::childAt(int n) const {
  TSequenceNode* c = firstChild;
  for (int i = 0; c && i < n; ++i) c = c->nextSibling;
  return n >= 0 ? c : nullptr;
}

// Gives the successor in a walk that needs no stack: down to the first child, else across to the
// sibling, else up until an ancestor has a sibling. With root holding A and B, and A holding A1,
// the call on A1 climbs to A and returns B. The climb ends at top before its sibling is looked at,
// so a subtree walk never leaks into the neighbours.
TSequenceNode* TSequenceNode::nextInOrder(const TSequenceNode* top) const {
  if (firstChild) return firstChild;
  const TSequenceNode* n = this;
  while (n && n != top) {
    if (n->nextSibling) return n->nextSibling;
    n = n->parent;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Sequences

TSequence::TSequence(int slotCount) : slotCount_(slotCount) {
  clear();
}

// The pool owns the nodes for the sequence's lifetime and the other pointers merely refer to them.
// Clearing therefore frees no memory, but node pointers held from before must not be used as tree
// nodes afterwards. The modified and running flags are left as they are.
void TSequence::clear() {
  if (!root_) {
    pool_.push_back(std::make_unique<TSequenceNode>());
    root_ = pool_.back().get();
  }
  // Every node but the root is free again, including any a file left unlinked.
  reuse_.clear();
  for (auto& node : pool_) {
    if (node.get() != root_) reuse_.push_back(node.get());
  }
  *root_ = TSequenceNode();
  root_->setType(TSequenceNode::kRoot, false);
  root_->id = 1;
  root_->slots.assign(static_cast<size_t>(slotCount_), -1);
  nextId_ = 2;
  current = root_;
}

TSequenceNode* TSequence::makeNode() {
  TSequenceNode* node;
  if (!reuse_.empty()) {
    node = reuse_.back();
    reuse_.pop_back();
    // The slots are carried over the reset, so a recycled node may hold old values until setType
    // makes it an Action and fills them with -1.
    std::vector<int> slots = std::move(node->slots);
    *node = TSequenceNode();
    node->slots = std::move(slots);
  } else {
    pool_.push_back(std::make_unique<TSequenceNode>());
    node = pool_.back().get();
  }
  node->slots.resize(static_cast<size_t>(slotCount_), -1);
  // A deleted node's id is not handed out again until Renumber or clear resets the counter.
  node->id = nextId_++;
  return node;
}

TSequenceNode* TSequence::Find(int id) const {
  for (TSequenceNode* n = root_; n; n = n->nextInOrder(root_)) {
    if (n->id == id) return n;
  }
  return nullptr;
}

TSequenceNode* TSequence::childAt(int id, int n) const {
  const TSequenceNode* node = Find(id);
  return node ? node->childAt(n) : nullptr;
}

TSequenceNode* TSequence::AddSibling(int id) {
  TSequenceNode* node = Find(id);
  // The root stays the single top of the tree, as the walks start there and its parent must remain
  // null.
  if (!node || node == root_) return nullptr;
  TSequenceNode* added = makeNode();
  added->parent = node->parent;
  added->nextSibling = node->nextSibling;
  node->nextSibling = added;
  modified = true;
  return added;
}

TSequenceNode* TSequence::AddChild(int id) {
  TSequenceNode* node = Find(id);
  if (!node || node->type == TSequenceNode::kAction || node->type == TSequenceNode::kWait ||
      node->type == TSequenceNode::kUnset) {
    return nullptr;
  }
  TSequenceNode* added = makeNode();
  added->parent = node;
  if (!node->firstChild) {
    node->firstChild = added;
  } else {
    TSequenceNode* last = node->firstChild;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = added;
  }
  modified = true;
  return added;
}

bool TSequence::Delete(int id) {
  TSequenceNode* node = Find(id);
  if (!node || node == root_ || !node->parent) return false;
  // A run never stays on a node that goes.
  for (const TSequenceNode* up = current; up; up = up->parent) {
    // Climbing from the current node finds the deleted one even when the run is deep inside its
    // subtree.
    if (up == node) {
      current = root_;
      break;
    }
  }
  TSequenceNode* parent = node->parent;
  // Siblings are linked one way, so unlinking a later child means searching for the one before it.
  if (parent->firstChild == node) {
    parent->firstChild = node->nextSibling;
  } else {
    TSequenceNode* before = parent->firstChild;
    while (before && before->nextSibling != node) before = before->nextSibling;
    if (before) before->nextSibling = node->nextSibling;
  }
  node->nextSibling = nullptr;
  node->parent = nullptr;
  release(node);
  modified = true;
  return true;
}

void TSequence::release(TSequenceNode* top) {
  // The subtree is listed in full before links are cut, because nextInOrder needs those links to
  // find the following node.
  std::vector<TSequenceNode*> gone;
  for (TSequenceNode* n = top; n; n = n->nextInOrder(top)) gone.push_back(n);
  for (TSequenceNode* n : gone) {
    n->firstChild = n->nextSibling = n->parent = nullptr;
    reuse_.push_back(n);
  }
}

void TSequence::Renumber() {
  int id = 0;
  for (TSequenceNode* n = root_; n; n = n->nextInOrder(root_)) n->id = ++id;
  // The counter moves along with the ids, so the next node made cannot collide with a renumbered
  // one.
  nextId_ = id + 1;
}

std::vector<TSequenceNode*> TSequence::nodes() const {
  std::vector<TSequenceNode*> all;
  for (TSequenceNode* n = root_; n; n = n->nextInOrder(root_)) all.push_back(n);
  return all;
}

// ---------------------------------------------------------------------------------------
// Random numbers

int RandomUpTo(int n) {
  // Draws by rejection, which avoids the bias of a plain remainder. m grows to the first power of
  // two above n, and draws masked to m - 1 that exceed n are thrown away. For n = 5, m is 8 after
  // three steps, the mask is 7, and a 6 or 7 is drawn again.
  if (n < 0) return 0;
  int steps = 0;
  uint64_t m = 1;
  while (m <= static_cast<uint64_t>(n)) {
    m <<= 1;
    if (++steps >= 100) return 0;
  }
  for (;;) {
    const uint64_t r = static_cast<uint64_t>(std::rand()) & (m - 1);
    if (r <= static_cast<uint64_t>(n)) return static_cast<int>(r);
    if (++steps >= 100) return 0;
  }
}

// ---------------------------------------------------------------------------------------
// The sequencer

TSequencer::TSequencer(TSequencerStage* stage) : stage_(stage) {
  for (int i = 0; i < kSequences; ++i) {
    sequences_[i] = std::make_unique<TSequence>(i == kBoth ? 4 : 1);
  }
  resetLoader();
}

int TSequencer::currentNodeId() const {
  const TSequence& s = sequence(selected);
  return s.running && s.current ? s.current->id : -1;
}

const TClipDescriptor* TSequencer::clipOf(int entry) const {
  const auto found = clips_.find(entry);
  // A descriptor with a negative frame count is treated like an entry that was never loaded.
  return found != clips_.end() && found->second.frameCount >= 0 ? &found->second : nullptr;
}

int TSequencer::figureTarget(const TSequence& s) const {
  // The Sim1 and Sim2 sequences play on their own figure, whichever figure the panel edits;
  // Both plays figure k on slot k.
  if (s.slotCount() != 1) return TSequencerStage::kEveryFigure;
  // The sequence is recognised by its address, so s must be one of this sequencer's own.
  return &s == sequences_[1].get() ? 1 : 0;
}

void TSequencer::Update() {
  Update(platform::milliseconds());
}

void TSequencer::Update(uint32_t nowMs) {
  if (!stage_) return;
  // The first call just sets the time base; no animation moves and a pending step request is
  // dropped.
  if (lastMs < 0) {
    lastMs = nowMs;
    stepRequest = false;
    return;
  }
  // Unsigned subtraction survives the wrap of the 32-bit clock: from 4294967290 to 10 it gives 16
  // ms.
  const uint32_t difference = nowMs - static_cast<uint32_t>(lastMs);
  int elapsed = difference > INT_MAX ? INT_MAX : static_cast<int>(difference);
  switch (speed) {
    case kFourTimes:
      elapsed = clampToInt(static_cast<int64_t>(elapsed) * 4);
      break;
    case kTwice:
      elapsed = clampToInt(static_cast<int64_t>(elapsed) * 2);
      break;
    case kHalf:
      elapsed /= 2;
      break;
    case kQuarter:
      elapsed /= 4;
      break;
    case kSingleStep:
      // Time stands still between steps, and one request is worth one animation frame. The request
      // is cleared at the end of the update, so it cannot count twice.
      elapsed = stepRequest ? TAnimation::kFrameMs : 0;
      break;
    default:
      break;
  }
  if (state == kIdle) {
    stage_->advanceFigureAnimations(elapsed);
  } else {
    TSequence& s = selectedSequence();
    AdvanceSequence(s, elapsed);
    // The state is taken from where the walk stopped, so a run changes between waiting and running
    // as it reaches and leaves Wait nodes.
    state = s.current && s.current->type == TSequenceNode::kWait ? kWaiting : kRunning;
  }
  lastMs = nowMs;
  stepRequest = false;
}

// Called when the run moves down or across to a node, but not when it climbs back to a parent.
// That difference lets a loop keep its remaining count, and a random select its done flag, while
// their children run.
void TSequencer::EnterNode(TSequence& s, TSequenceNode& node) {
  node.done = false;
  switch (node.type) {
    case TSequenceNode::kLoopN:
      node.remaining = node.b;
      break;
    case TSequenceNode::kRandomLoop: {
      // For bounds 1..5 the span is 4, the draw 0..4 and the result 1..5 passes. Bounds the wrong
      // way round give a negative span, a draw of 0 and so a passes.
      const int span = clampToInt(static_cast<int64_t>(node.b) - node.a);
      node.remaining = clampToInt(static_cast<int64_t>(node.a) + RandomUpTo(span));
      break;
    }
    case TSequenceNode::kAction:
      if (stage_) stage_->startAction(node.slots, figureTarget(s));
      break;
    default:
      break;
  }
  if (onEnter) onEnter(node);
}

// True means the run stays on this node until a later Update. False with next set means go down to
// that child; false without it means the node is finished and the run moves on.
bool TSequencer::NodeTurn(TSequence& s, TSequenceNode& node, int elapsed, TSequenceNode*& next) {
  next = nullptr;
  switch (node.type) {
    case TSequenceNode::kRoot:
      // The root offers its first child on each turn, so a finished tree starts over and a run
      // goes on until it is halted.
      next = node.firstChild;
      return false;
    case TSequenceNode::kLoopN:
    case TSequenceNode::kRandomLoop:
      // The count drops before the test: with 2 remaining, the turns see 1 and 0 and run the
      // children, and the third sees -1 and leaves.
      if (--node.remaining >= 0) next = node.firstChild;
      return false;
    case TSequenceNode::kRandomSelect:
      // On the way back from the chosen child done is still set, so no second child is picked.
      // Entering the node afresh clears it.
      if (!node.done) {
        next = node.childAt(RandomUpTo(node.childCount() - 1));
        node.done = true;
      }
      return false;
    case TSequenceNode::kAction:
      if (stage_ && stage_->advanceAction(elapsed, figureTarget(s))) node.done = true;
      return !node.done;
    default:  // Wait and Unset
      // A Wait is released from outside, when Step sets its done flag.
      return !node.done;
  }
}

void TSequencer::AdvanceSequence(TSequence& s, int elapsed) {
  for (int turn = 0; turn < kMaxTurnsPerUpdate; ++turn) {
    TSequenceNode* node = s.current;
    if (!s.running || !node) return;
    TSequenceNode* next = nullptr;
    if (NodeTurn(s, *node, elapsed, next)) return;
    if (next) {
      s.current = next;
      // The child or sibling becomes current before it is entered, so an onEnter callback already
      // sees the run at the new node.
      EnterNode(s, *next);
    } else if (node->nextSibling &&
               !(node->parent && node->parent->type == TSequenceNode::kRandomSelect)) {
      // A child of a random select never passes on to its sibling; the run climbs back, so just
      // the chosen child plays.
      s.current = node->nextSibling;
      EnterNode(s, *node->nextSibling);
    } else {
      // Climbing skips EnterNode on purpose, since that would restart the parent's loop count.
      // Above the root this gives null, which ends the walk.
      s.current = node->parent;
    }
    // A long gap is spent on the first turn alone. After 250 ms the first node sees 250 and those
    // that follow see 1, so a stall does not rush through several actions. Gaps of up to 100 ms
    // are passed on whole.
    if (elapsed > 100) elapsed = 1;
  }
}

TSequencerMessage TSequencer::Validate(int index) {
  namespace m = sequencer_messages;
  TSequencerMessage result;
  result.caption = m::kStructureError;
  if (index < 0 || index >= kSequences) {
    result.text = m::kNoCommands;
    return result;
  }
  TSequence& s = sequence(index);
  TSequenceNode* root = s.root();
  if (!root) {
    result.text = m::kNoCommands;
    return result;
  }
  if (root->id != 1) {
    result.text = m::kIllegal;
    return result;
  }
  if (!root->firstChild) {
    result.text = m::kNoCommands;
    return result;
  }
  int actions = 0;
  // Nodes are checked in display order and the first fault ends the check, so its id points at the
  // topmost problem in the tree view.
  for (TSequenceNode* n = root->firstChild; n; n = n->nextInOrder(root)) {
    const char* fault = nullptr;
    switch (n->type) {
      case TSequenceNode::kLoopN:
        if (n->b <= 0) {
          fault = m::kLoopCount;
        } else if (!n->firstChild) {
          fault = m::kNeedsChildren;
        }
        break;
      case TSequenceNode::kRandomLoop:
        if (n->b < n->a) {
          std::swap(n->a, n->b);
          n->relabel();
        }
        // Equal bounds are refused whatever their value, 3..3 as well as 0..0, while 0..5 passes.
        if (n->a == n->b) {
          fault = m::kLoopCount;
        } else if (!n->firstChild) {
          fault = m::kNeedsChildren;
        }
        break;
      case TSequenceNode::kRandomSelect:
        if (n->childCount() < 2) fault = m::kRandomChildren;
        break;
      case TSequenceNode::kAction:
      case TSequenceNode::kWait:
        if (n->firstChild) fault = m::kNoChildren;
        if (n->type == TSequenceNode::kAction) ++actions;
        break;
      default:
        fault = m::kUnsetNode;
        break;
    }
    if (fault) {
      result.text = fault;
      result.node = n->id;
      return result;
    }
  }
  // This fault belongs to the tree as a whole, so node stays -1.
  if (actions == 0) result.text = m::kNoActions;
  return result;
}

void TSequencer::resetLoader() {
  // Appending clips grow one store; an empty one starts every run.
  loader_.kind = TAnimation::kCfpClip;
  loader_.reset(-1);
  // The descriptors locate clips inside the shared store, so they must go whenever it is emptied.
  clips_.clear();
}

const char* TSequencer::loadEntry(int entry, int figure) {
  // Each animation loads on its own, so a failed one never touches the clips loaded before.
  TAnimation clip;
  const char* message = stage_->loadActionClip(clip, entry, figure);
  // On failure the shared store has not been touched yet and the entry gets no descriptor, so
  // clipOf returns nullptr for it.
  if (message) return message;
  const int count = clip.frameCount;
  if (!loader_.reset(count)) return animation_messages::kNoMemory;
  for (int f = 0; f < count; ++f) {
    const TPose* source = clip.frame(f);
    TPose* target = loader_.frame(f);
    if (source && target) target->copy(*source, true);
  }
  // Kept per entry, so that clipOf still finds this clip after others have been appended.
  clips_[entry] = loader_.clipDescriptor();
  return nullptr;
}

std::vector<TSequencerMessage> TSequencer::Start() {
  std::vector<TSequencerMessage> messages;
  TSequencerMessage invalid = Validate(selected);
  if (!invalid.text.empty()) {
    // A failed check returns before the halt below, so a run already in progress carries on.
    messages.push_back(std::move(invalid));
    return messages;
  }
  // A run started again first gives the figures their own animations back, so that they are
  // what the new run puts aside.
  haltForEdit();
  for (auto& s : sequences_) {
    // All three are marked running, but Update advances just the selected one.
    s->running = true;
    s->current = s->root();
  }
  state = kRunning;
  if (!stage_) return messages;
  stage_->putAnimationsAside();
  resetLoader();

  std::vector<TSequenceNode*> actions;
  for (TSequenceNode* n : selectedSequence().nodes()) {
    if (n->type == TSequenceNode::kAction) actions.push_back(n);
  }
  // Loading, and with it the order of the messages, follows the ids rather than the display order.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const TSequenceNode* x, const TSequenceNode* y) { return x->id < y->id; });
  std::unordered_map<int, bool> tried;
  for (const TSequenceNode* action : actions) {
    for (size_t k = 0; k < action->slots.size(); ++k) {
      const int entry = action->slots[k];
      // Negative slots mean the figure's own animation and need no loading. An entry is marked
      // before the attempt, so a failing one named by several actions gives one message, carrying
      // the id of the first.
      if (entry < 0 || tried.count(entry)) continue;
      tried[entry] = true;
      // In Both the slot number is the figure; the other two have one slot, and their index is the
      // figure.
      const int figure = selected == kBoth ? static_cast<int>(k) : selected;
      // A failed load is reported but does not stop the run or the remaining loads.
      if (const char* message = loadEntry(entry, figure)) {
        messages.push_back({message, sequencer_messages::kLoadError, action->id});
      }
    }
  }
  return messages;
}

void TSequencer::Halt() {
  // Remembered before the state is reset, as it decides whether there are animations to give back.
  const bool wasRunning = state != kIdle;
  for (auto& s : sequences_) {
    s->running = false;
    s->current = s->root();
  }
  state = kIdle;
  // Only a run put the figures' own animations aside; giving back what was never kept would
  // replace them.
  if (stage_ && wasRunning) stage_->giveAnimationsBack();
  // The shared clips are dropped after the figures have their own animations back.
  resetLoader();
}

void TSequencer::haltForEdit() {
  if (state != kIdle) Halt();
}

bool TSequencer::AnyModified() const {
  for (const auto& s : sequences_) {
    if (s->modified) return true;
  }
  return false;
}

void TSequencer::ClearModified() {
  for (auto& s : sequences_) s->modified = false;
}

std::vector<int> TSequencer::CollectSequenceAnimations(int figure, int maximum) const {
  std::vector<int> found;
  if (figure < 0 || figure > 1) return found;
  // Both passes share one list, so duplicates and the limit count across the two sequences. Own
  // slots 7, 3, 7 and Both slots 3, 9 give 7, 3, 9. A slot of -1 is collected like other values.
  auto collect = [&](const TSequence& s, size_t slot) {
    for (const TSequenceNode* n : s.nodes()) {
      if (static_cast<int>(found.size()) >= maximum) return;
      if (n->type != TSequenceNode::kAction || slot >= n->slots.size()) continue;
      const int value = n->slots[slot];
      if (std::find(found.begin(), found.end(), value) == found.end()) found.push_back(value);
    }
  };
  collect(sequence(figure), 0);
  collect(sequence(kBoth), static_cast<size_t>(figure));
  return found;
}

TSequenceNode* TSequencer::AddSibling(int id) {
  return selectedSequence().AddSibling(id);
}

TSequenceNode* TSequencer::AddChild(int id) {
  return selectedSequence().AddChild(id);
}

bool TSequencer::Delete(int id) {
  TSequence& s = selectedSequence();
  const TSequenceNode* node = s.Find(id);
  // A refused request returns before the halt, so it does not disturb a run.
  if (!node || node == s.root()) return false;
  haltForEdit();
  return s.Delete(id);
}

bool TSequencer::SetNodeType(int id, int type) {
  TSequence& s = selectedSequence();
  TSequenceNode* node = s.Find(id);
  // Unset is an allowed choice; Root is not, since a tree has exactly one.
  if (!node || node == s.root() || type < TSequenceNode::kUnset || type == TSequenceNode::kRoot ||
      type > TSequenceNode::kWait) {
    return false;
  }
  haltForEdit();
  node->setType(type, true);
  s.modified = true;
  return true;
}

bool TSequencer::SetActionSlot(int id, int slot, int entry, const std::string& text) {
  TSequence& s = selectedSequence();
  TSequenceNode* node = s.Find(id);
  if (!node || node->type != TSequenceNode::kAction || slot < 0 ||
      slot >= static_cast<int>(node->slots.size())) {
    return false;
  }
  // Negative entries are stored as -1. The run is not halted here, and a new entry is loaded by
  // the next Start.
  node->slots[static_cast<size_t>(slot)] = entry < 0 ? -1 : entry;
  if (slot == 0) node->setLabel(text);
  s.modified = true;
  return true;
}

TSequencerMessage TSequencer::SetLoopBound(int id, int which, int value) {
  TSequencerMessage result;
  // Zero is accepted as it is a valid lower bound for a random loop; as a Loop*n count it is left
  // for Validate to refuse.
  if (value < 0) {
    result.text = sequencer_messages::kNegative;
    result.caption = sequencer_messages::kValueError;
    result.node = id;
    return result;
  }
  TSequence& s = selectedSequence();
  TSequenceNode* node = s.Find(id);
  if (!node || (node->type != TSequenceNode::kLoopN && node->type != TSequenceNode::kRandomLoop)) {
    return result;
  }
  if (which == 0) {
    node->a = value;
  } else {
    node->b = value;
  }
  // The label shows the bounds, so it is rebuilt with them. A loop already running keeps the count
  // it drew on entry and uses the new bounds when next entered.
  node->relabel();
  s.modified = true;
  return result;
}

void TSequencer::SelectSequence(int index) {
  if (index < 0 || index >= kSequences) return;
  // The halt comes first and applies even when the index is already selected, so a run never
  // carries over to another sequence.
  Halt();
  selected = index;
}

void TSequencer::Step(int selectedNode) {
  // The next Update consumes the request; at speeds other than single step it has no effect on the
  // time.
  stepRequest = true;
  TSequenceNode* node = selectedSequence().Find(selectedNode);
  // The node released is the one passed in, not the one the run is at. Releasing a Wait ahead of
  // time does nothing lasting, because entering it clears done again.
  if (node && node->type == TSequenceNode::kWait) node->done = true;
}
