/*
 * Turns the sequencer's node tree into what the Sequencing tab shows, and the tab's clicks into
 * calls on that sequencer. The only node state held here is the id of the selected node, which is
 * looked up again on each use. Handlers that add, delete, retype or fill nodes change the tree
 * first and then run RefreshLists, which brings the type list and the four action lists in line
 * with the node. view and TreeItems compute the rest on demand and keep nothing. Attach has to
 * come first, since without a world the handlers do nothing.
 */
#include "panel/SequencingModel.h"

#include <algorithm>
#include <cstdlib>

#include "animation/Animation.h"
#include "panel/DialogModels.h"
#include "scene/Figure.h"
#include "scene/World.h"
#include "sequencer/Sequencer.h"

namespace {

// The groups of node types the type list offers.
int typeGroupOf(int type) {
  // Group -1 offers nothing, 0 every type, 1 the types that take children and 2 the leaves. An
  // unset node may become anything, but afterwards only its own group is offered: a loop can turn
  // into a random select, not into an action.
  switch (type) {
    case TSequenceNode::kRoot:
      return -1;
    case TSequenceNode::kUnset:
      return 0;
    case TSequenceNode::kLoopN:
    case TSequenceNode::kRandomLoop:
    case TSequenceNode::kRandomSelect:
      return 1;
    default:
      return 2;
  }
}

const char* typeText(int type) {
  switch (type) {
    case TSequenceNode::kUnset:
      return "Unset";
    case TSequenceNode::kAction:
      return "Action";
    case TSequenceNode::kWait:
      return "Wait";
    case TSequenceNode::kLoopN:
      return "Loop*n";
    case TSequenceNode::kRandomLoop:
      return "Random loop";
    case TSequenceNode::kRandomSelect:
      return "Random select";
    default:
      return "";
  }
}

// The name shown for an animation: everything up to and including "xskill-" removed.
std::string shownName(const std::string& name) {
  // 7 is the length of "xskill-", so the cut starts right after the first marker: "a-xskill-wave"
  // is shown as "wave". A name without the marker is shown whole.
  const size_t at = name.find("xskill-");
  return at == std::string::npos ? name : name.substr(at + 7);
}

}  // namespace

// Keeps both pointers without owning them, so world and panel must outlive their use here.
// Selection returns to id 1, the root. The lists are not rebuilt until RefreshLists runs.
void TSequencingModel::Attach(TWorld* world, TControlPanelModel* panel) {
  world_ = world;
  panel_ = panel;
  selected_ = 1;
}

// Searches the currently selected sequence by id instead of keeping a node pointer, so a deletion
// or a switch of sequence leaves no dangling pointer. Callers must expect null.
TSequenceNode* TSequencingModel::node() const {
  return world_ ? world_->sequencer.selectedSequence().find(selected_) : nullptr;
}

std::vector<TSequencingModel::TTreeItem> TSequencingModel::TreeItems() const {
  std::vector<TTreeItem> items;
  if (!world_) return items;
  const TSequence& sequence = world_->sequencer.selectedSequence();
  for (const TSequenceNode* n : sequence.nodes()) {
    // The root gets no row of its own; its children name its id as their parent, which marks them
    // as top-level items.
    if (n->type == TSequenceNode::kRoot) continue;
    items.push_back({n->id, n->parent ? n->parent->id : 1, n->label});
  }
  return items;
}

TSequencingModel::TView TSequencingModel::view() const {
  TView v;
  if (!world_) return v;
  v.figures = world_->sequencer.selected;
  const TSequenceNode* n = node();
  // Without a node every button, edit and list stays off, because those are the defaults of TView;
  // only the figure choice is filled in by then.
  if (!n) return v;
  const int t = n->type;
  // What remains is the root, the two loops and the random select, the types that can hold
  // children.
  v.childEnabled =
      t != TSequenceNode::kAction && t != TSequenceNode::kWait && t != TSequenceNode::kUnset;
  v.addEnabled = v.deleteEnabled = t != TSequenceNode::kRoot;
  // A plain loop uses only b, its count. A random loop runs between a and b, so it shows the lower
  // edit as well. Both texts are filled for every type, and the shown flags decide what is
  // visible.
  v.countShown = t == TSequenceNode::kLoopN || t == TSequenceNode::kRandomLoop;
  v.lowerShown = t == TSequenceNode::kRandomLoop;
  v.count = std::to_string(n->b);
  v.lower = std::to_string(n->a);
  v.typeShown = t != TSequenceNode::kRoot;
  if (t == TSequenceNode::kAction) {
    v.actionShown[0] = true;
    // List 0 serves the single figure when one is chosen, so for the second figure it is
    // relabelled instead of list 1 being shown. SpeciesOfList maps the lists the same way.
    if (v.figures == 1) v.firstActionLabel = "Sim2 Action";
    if (v.figures == TSequencer::kBoth) {
      v.actionShown[1] = true;
      v.actionShown[2] = panel_ && panel_->figuresVisible() > 2;
      v.actionShown[3] = panel_ && panel_->figuresVisible() > 3;
    }
  }
  return v;
}

// Length in whole frames of the animation being edited, or -1 without a selected figure. The
// division drops a partial frame, so a length under one frame gives 0, which AnimationItems treats
// as nothing to offer.
int TSequencingModel::EditLength() const {
  const TFigure* figure = panel_ ? panel_->selectedFigure() : nullptr;
  if (!figure) return -1;
  const TAnimation& a = figure->animation;
  if (a.kind == TAnimation::kStaticPose) return 1;
  return a.length / TAnimation::kFrameMs;
}

// List number and figure number agree only when both figures play; otherwise each list stands for
// the one selected figure. Callers must have checked world_. A missing figure is treated as having
// skeleton 0.
uint8_t TSequencingModel::SpeciesOfList(int list) const {
  const int sequence = world_->sequencer.selected;
  const int figure = sequence == TSequencer::kBoth ? list : sequence;
  const TFigure* f = world_->figures.figure(figure);
  return TListChoice::speciesOfSkeleton(world_->skeletons, f ? f->skeleton : 0);
}

std::vector<TListItem> TSequencingModel::AnimationItems(int length, uint8_t species) const {
  std::vector<TListItem> items;
  const int edit = EditLength();
  const TFigure* edited = panel_ ? panel_->selectedFigure() : nullptr;
  // The edited animation belongs to the selected figure, so it suits a list only if that figure
  // has the list's species.
  const bool editFits =
      edited && TListChoice::speciesOfSkeleton(world_->skeletons, edited->skeleton) == species;
  // The row's data is -1, while catalogue rows carry their index. With a length of 30 a 30-frame
  // edit is offered and a 31-frame one is not; a negative length admits any edit of at least one
  // frame.
  if (edit >= 1 && editFits && (length < 0 || edit == length)) items.push_back({"<Edit>", -1});
  const TFileCatalogue& catalogue = world_->catalogue;
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    const TCatalogueEntry* e = catalogue.entry(i);
    if (!e ||
        (e->kind() != TCatalogueEntry::kKindSkill && e->kind() != TCatalogueEntry::kKindKeyframe)) {
      continue;
    }
    // A figure is offered the animations of its own species.
    if (e->species() != species) continue;
    if (length >= 0 && e->bodyId != length) continue;
    items.push_back({shownName(catalogue.displayName(i)), i});
  }
  return items;
}

void TSequencingModel::RefreshLists() {
  if (!world_) return;
  const TSequenceNode* n = node();
  const int group = n ? typeGroupOf(n->type) : -1;
  // typeGroup_ starts at -2, which typeGroupOf never returns, so the first refresh always fills
  // the list. Later ones refill it only when the group changes.
  if (group != typeGroup_) {
    typeGroup_ = group;
    types.refill();
    std::vector<int> offered;
    if (group == 0) {
      offered = {TSequenceNode::kUnset, TSequenceNode::kAction,     TSequenceNode::kWait,
                 TSequenceNode::kLoopN, TSequenceNode::kRandomLoop, TSequenceNode::kRandomSelect};
    } else if (group == 1) {
      offered = {TSequenceNode::kLoopN, TSequenceNode::kRandomLoop, TSequenceNode::kRandomSelect};
    } else if (group == 2) {
      offered = {TSequenceNode::kAction, TSequenceNode::kWait};
    }
    for (int t : offered) types.items.push_back({typeText(t), t});
  }
  // Set even when the group stayed the same, because the type can change within it, for example
  // from Loop*n to Random loop.
  types.selection = n ? types.find(n->type) : -1;
  // For other nodes the action lists keep their old contents, which does no harm as view hides
  // them.
  if (!n || n->type != TSequenceNode::kAction) return;
  // The lists are cheap to rebuild here: the tab shows one node at a time.
  // A list is refilled whenever what it offers differs, not only its count: another length
  // of slot 0 offers other animations.
  const auto offer = [](TPanelList& list, const std::vector<TListItem>& items) {
    // The form of std::equal with both end iterators also compares the lengths, so a longer or
    // shorter list counts as different. Data is compared too, since two animations can share a
    // text.
    const bool same = std::equal(items.begin(), items.end(), list.items.begin(), list.items.end(),
                                 [](const TListItem& a, const TListItem& b) {
                                   return a.text == b.text && a.data == b.data;
                                 });
    if (same) return;
    list.refill();
    list.items = items;
  };
  offer(actions[0], AnimationItems(-1, SpeciesOfList(0)));
  actions[0].selection = -1;
  for (size_t i = 0; i < actions[0].items.size(); ++i) {
    const TListItem& item = actions[0].items[i];
    if (!n->slots.empty() && item.data == n->slots[0]) actions[0].selection = static_cast<int>(i);
  }
  // The choice in list 0 fixes the length for the other lists, so that the figures' animations
  // last equally long. Until slot 0 is set, or if its catalogue entry is missing, -1 admits every
  // length.
  int length = -1;
  if (!n->slots.empty()) {
    if (n->slots[0] < 0) {
      length = EditLength();
    } else if (const TCatalogueEntry* e = world_->catalogue.entry(n->slots[0])) {
      length = e->bodyId;
    }
  }
  for (int list = 1; list < 4; ++list) {
    offer(actions[list], AnimationItems(length, SpeciesOfList(list)));
    // A slot the node lacks and any negative slot are both looked up as -1, the data of the
    // "<Edit>" row.
    const int slot =
        list < static_cast<int>(n->slots.size()) ? n->slots[static_cast<size_t>(list)] : -1;
    actions[list].selection = actions[list].find(slot < 0 ? -1 : slot);
  }
}

void TSequencingModel::Select(int id) {
  // An id the selected sequence does not contain is ignored, and the earlier selection stays.
  if (!world_ || !world_->sequencer.selectedSequence().find(id)) return;
  selected_ = id;
  RefreshLists();
}

int TSequencingModel::add() {
  if (!world_) return 0;
  TSequenceNode* n = world_->sequencer.AddSibling(selected_);
  if (n) Select(n->id);
  return n ? n->id : 0;
}

int TSequencingModel::AddChild() {
  if (!world_) return 0;
  TSequenceNode* n = world_->sequencer.AddChild(selected_);
  if (n) Select(n->id);
  return n ? n->id : 0;
}

void TSequencingModel::Delete() {
  if (!world_) return;
  // After a successful deletion the selected id no longer exists, so the root takes over. If the
  // sequencer refuses, the selection stays.
  if (world_->sequencer.Delete(selected_)) selected_ = 1;
  RefreshLists();
}

void TSequencingModel::ChooseType(int item) {
  if (!world_ || item < 0 || item >= static_cast<int>(types.items.size())) return;
  // The type comes from the row's data because the row number depends on the group: row 0 may be
  // Unset, Loop*n or Action.
  world_->sequencer.SetNodeType(selected_, types.items[static_cast<size_t>(item)].data);
  RefreshLists();
}

void TSequencingModel::ChooseAction(int list, int item) {
  if (!world_ || list < 0 || list > 3) return;
  const TPanelList& l = actions[list];
  if (item < 0 || item >= static_cast<int>(l.items.size())) return;
  // A reference into the list that RefreshLists may replace, so it must not be used after that
  // call.
  const TListItem& chosen = l.items[static_cast<size_t>(item)];
  world_->sequencer.SetActionSlot(selected_, list, chosen.data, chosen.text);
  RefreshLists();
}

TPanelMessage TSequencingModel::SetLoop(int which, const std::string& text) {
  if (!world_) return {};
  // atoi turns text that does not start with a number into 0 and stops at the first other
  // character: "12x" gives 12.
  const TSequencerMessage m =
      world_->sequencer.SetLoopBound(selected_, which, std::atoi(text.c_str()));
  return {m.text, m.caption};
}

void TSequencingModel::ChooseFigures(int index) {
  if (!world_ || !panel_ || index < 0 || index > 2) return;
  // Halts first, so that neither layout nor sequence changes under a running one. The selection
  // then returns to the root, as node ids belong to the sequence they came from.
  world_->sequencer.Halt();
  ShowPlayers(index);
  world_->sequencer.SelectSequence(index);
  selected_ = 1;
  RefreshLists();
}

void TSequencingModel::ShowPlayers(int index) {
  // The layout stays as the user set it unless it hides a figure the sequence plays on; then
  // the pair layout shows them.
  const int layout = panel_->layout();
  // Layout 3 counts as hiding the first figure and layout 2 the second; with both playing, two
  // figures must be visible. Uses panel_ unchecked, so callers test it first.
  const bool hidden = (index == 0 && layout == 3) || (index == 1 && layout == 2) ||
                      (index == TSequencer::kBoth && panel_->figuresVisible() < 2);
  if (hidden) panel_->applyLayout(panel_->pairLayout(), -1);
}

std::vector<TPanelMessage> TSequencingModel::run() {
  std::vector<TPanelMessage> messages;
  if (!world_) return messages;
  // The figures are brought into view before the sequence starts.
  if (panel_) ShowPlayers(world_->sequencer.selected);
  for (const TSequencerMessage& m : world_->sequencer.start()) {
    if (m.text.empty()) continue;
    messages.push_back({m.text, m.caption});
    // Only messages with text count, and if several name a node the last one ends up selected.
    if (m.node > 0) selected_ = m.node;
  }
  RefreshLists();
  return messages;
}

void TSequencingModel::Halt() {
  if (world_) world_->sequencer.Halt();
}
