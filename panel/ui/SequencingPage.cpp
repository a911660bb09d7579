/*
 * Runs the sequencing page: a tree of sequence nodes and the controls that edit the selected one.
 * Handlers pass the input to the sequencing model, mend or rebuild the tree where needed, and
 * finish in Show, which sets the controls from the model's view. items_ maps node ids to tree rows
 * and has to match the tree, as rows are found through it. The tree is built late, by the first
 * Shown after Attach.
 */
#include "panel/ui/SequencingPage.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treelist.h>

#include "platform/FileIO.h"
#include "platform/Prompts.h"
#include "platform/ui/Accessible.h"
#include "scene/World.h"

namespace {

namespace id {
constexpr int kTree = 1066, kSim1 = 1067, kSim2 = 1068, kBoth = 1069;
constexpr int kAdd = 1070, kChild = 1071, kDelete = 1072;
constexpr int kTypes = 1074, kCount = 1075, kLower = 1076;
constexpr int kWrite = 1079, kLoad = 1080, kRun = 1081, kHalt = 1082;
constexpr int kTypeLabel = 1083, kCountLabel = 1087, kAndLabel = 1088, kBetweenLabel = 1089;
// Parallel arrays: a label belongs to the list at the same index, and that index also picks the
// entry in model_.actions.
constexpr int kActionLists[4] = {1077, 1078, 1126, 1127};
constexpr int kActionLabels[4] = {1084, 1086, 1128, 1129};
constexpr int kStateFolder = 7;
}  // namespace id

template <class T>
T* find(wxWindow* root, int id) {
  return dynamic_cast<T*>(root->FindWindow(id));
}

// Carries a node's id on its tree row, for OnTreeSelection to read back. The tree control owns the
// object and deletes it with the row.
class TNodeData : public wxClientData {
 public:
  explicit TNodeData(int id) : id(id) {}
  int id;
};

platform::TFileChoice stateChoice(const TWorld& world) {
  platform::TFileChoice choice;
  choice.filter = "Tavorin state (*.sps)|*.sps|All files (*.*)|*.*||";
  choice.defaultExtension = ".sps";
  choice.initialName = "*.sps";
  // The slot can be null, and then no starting folder is set.
  if (const char* folder = world.catalogue.folderSlot(id::kStateFolder)) {
    choice.initialFolder = folder;
  }
  return choice;
}

}  // namespace

CSequencingPage::CSequencingPage(wxPanel* page, TControlPanelModel& panel,
                                 platform::TPrompts& prompts)
    : page_(page), tree_(find<wxTreeListCtrl>(page, id::kTree)), panel_(panel), prompts_(prompts) {
  page_->Bind(wxEVT_BUTTON, &CSequencingPage::OnButton, this);
  page_->Bind(wxEVT_CHOICE, &CSequencingPage::OnChoice, this);
  page_->Bind(wxEVT_RADIOBUTTON, &CSequencingPage::OnRadio, this);
  if (tree_) tree_->Bind(wxEVT_TREELIST_SELECTION_CHANGED, &CSequencingPage::OnTreeSelection, this);
  if (auto* count = find<wxTextCtrl>(page, id::kCount)) {
    // 1 names the count field and 0 the lower one, both in OnLoopLeft and in the model's SetLoop.
    count->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { OnLoopLeft(e, 1); });
  }
  if (auto* lower = find<wxTextCtrl>(page, id::kLower)) {
    lower->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { OnLoopLeft(e, 0); });
  }
}

void CSequencingPage::Attach(TWorld* world) {
  world_ = world;
  model_.Attach(world, &panel_);
  // The present rows may belong to another world, so the next Shown builds the tree again.
  built_ = false;
}

void CSequencingPage::Shown() {
  if (!world_) return;
  if (!built_) BuildTree();
  Show();
}

// Rebuilds the tree from the model's items. A row finds its parent only if the parent came earlier
// in the list; otherwise it lands under the root. The model is reset afterwards, so callers must
// not count on the earlier selection.
void CSequencingPage::BuildTree() {
  if (!tree_) return;
  built_ = true;
  filling_ = true;
  tree_->DeleteAllItems();
  items_.clear();
  const wxTreeListItem root = tree_->GetRootItem();
  // Id 1 stands for the control's invisible root row, so children of node 1 become top-level rows.
  items_[1] = root;
  for (const auto& item : model_.TreeItems()) {
    auto parent = items_.find(item.parent);
    const wxTreeListItem under = parent == items_.end() ? root : parent->second;
    items_[item.id] =
        tree_->AppendItem(under, wxString::FromUTF8(item.label), -1, -1, new TNodeData(item.id));
  }
  // Every branch open.
  for (const auto& [id, item] : items_) {
    if (id != 1 && tree_->GetFirstChild(item).IsOk()) tree_->Expand(item);
  }
  filling_ = false;
  model_.Reset();
  model_.RefreshLists();
}

void CSequencingPage::SelectInTree(int id) {
  auto it = items_.find(id);
  if (it == items_.end() || id == 1) return;
  // Selecting a row from code must not count as the user's choice: while filling_ is set,
  // OnTreeSelection ignores what the tree sends.
  filling_ = true;
  tree_->Select(it->second);
  tree_->EnsureVisible(it->second);
  filling_ = false;
}

void CSequencingPage::Show() {
  const TSequencingModel::TView v = model_.View();
  const auto enable = [this](int control, bool on) {
    if (wxWindow* w = page_->FindWindow(control)) w->Enable(on);
  };
  const auto show = [this](int control, bool on) {
    if (wxWindow* w = page_->FindWindow(control)) w->Show(on);
  };
  enable(id::kAdd, v.addEnabled);
  enable(id::kChild, v.childEnabled);
  enable(id::kDelete, v.deleteEnabled);
  show(id::kTypeLabel, v.typeShown);
  show(id::kTypes, v.typeShown);
  const TSequenceNode* node =
      world_ ? world_->sequencer.selectedSequence().Find(model_.selectedNode()) : nullptr;
  const bool loopN = node && node->type == TSequenceNode::kLoopN;
  show(id::kCountLabel, loopN);
  show(id::kCount, v.countShown);
  show(id::kLower, v.lowerShown);
  show(id::kAndLabel, v.lowerShown);
  show(id::kBetweenLabel, v.lowerShown);
  if (auto* count = find<wxTextCtrl>(page_, id::kCount)) count->ChangeValue(v.count);
  if (auto* lower = find<wxTextCtrl>(page_, id::kLower)) lower->ChangeValue(v.lower);
  for (int list = 0; list < 4; ++list) {
    show(id::kActionLists[list], v.actionShown[list]);
    show(id::kActionLabels[list], v.actionShown[list]);
  }
  if (auto* label = find<wxStaticText>(page_, id::kActionLabels[0])) {
    label->SetLabel(v.firstActionLabel);
  }
  // A screen reader names the list as its label reads.
  platform::ui::setAccessibleName(page_->FindWindow(id::kActionLists[0]), v.firstActionLabel);
  const auto showList = [this](wxChoice* control, const TPanelList& list) {
    if (!control) return;
    auto shown = shown_.find(control);
    // A drop-down is refilled only when the list's generation differs from the one last put in it.
    // After a refill at generation 5, further calls with 5 only set the selection.
    if (shown == shown_.end() || shown->second != list.generation) {
      control->Clear();
      for (const TListItem& item : list.items) control->Append(wxString::FromUTF8(item.text));
      shown_[control] = list.generation;
    }
    control->SetSelection(list.selection);
  };
  showList(find<wxChoice>(page_, id::kTypes), model_.types);
  for (int list = 0; list < 4; ++list) {
    showList(find<wxChoice>(page_, id::kActionLists[list]), model_.actions[list]);
  }
  // The radio button ids run on from kSim1, so a figures value of 2 gives 1067 + 2 = 1069, which
  // is kBoth.
  if (auto* r = find<wxRadioButton>(page_, id::kSim1 + v.figures)) r->SetValue(true);
  // The selected node's label may have changed.
  if (node && node->type != TSequenceNode::kRoot) {
    auto it = items_.find(node->id);
    if (it != items_.end()) tree_->SetItemText(it->second, wxString::FromUTF8(node->label));
  }
  page_->Layout();
}

void CSequencingPage::ShowMessages(const std::vector<TPanelMessage>& messages) {
  for (const TPanelMessage& m : messages) prompts_.message(m.text, m.caption);
}

// False covers a missing world, a cancelled dialog and a failed write alike;
// CPoserPages::AskBeforeClose relies on this to stop the closing.
bool CSequencingPage::Write() {
  if (!world_) return false;
  auto path = prompts_.saveFile(stateChoice(*world_));
  if (!path) return false;
  world_->catalogue.setFolderSlot(id::kStateFolder, *path);
  // Cleared just before writing, so that a failure kept from an earlier save is not added to the
  // message below.
  platform::clearSaveFailure();
  const TSequencerMessage m = world_->sequencer.writeState(*path);
  if (!m.text.empty()) {
    prompts_.message(platform::withSaveFailure(m.text), m.caption);
    return false;
  }
  return true;
}

void CSequencingPage::OnButton(wxCommandEvent& event) {
  if (!world_) return;
  // Read before the model changes, because the new row is placed relative to the node that was
  // selected until now.
  const int previous = model_.selectedNode();
  switch (event.GetId()) {
    case id::kAdd:
    case id::kChild: {
      const int added = event.GetId() == id::kAdd ? model_.Add() : model_.AddChild();
      // An id of 0 means the model added nothing, so the tree stays as it is.
      if (!added) break;
      const TSequenceNode* n = world_->sequencer.selectedSequence().Find(added);
      auto at = items_.find(previous);
      if (!n || at == items_.end()) {
        // Without the new node or the old row the tree cannot be extended in place, so it is built
        // afresh.
        BuildTree();
        break;
      }
      wxTreeListItem item;
      if (event.GetId() == id::kAdd) {
        // Add puts the row straight after the selected one under the same parent, while AddChild
        // makes it the last child of the selected one.
        item = tree_->InsertItem(tree_->GetItemParent(at->second), at->second,
                                 wxString::FromUTF8(n->label), -1, -1, new TNodeData(added));
      } else {
        item = tree_->AppendItem(at->second, wxString::FromUTF8(n->label), -1, -1,
                                 new TNodeData(added));
        if (previous != 1) tree_->Expand(at->second);
      }
      items_[added] = item;
      model_.Select(added);
      SelectInTree(added);
      break;
    }
    case id::kDelete:
      model_.Delete();
      BuildTree();
      break;
    case id::kRun: {
      ShowMessages(model_.Run());
      // The tree follows whichever node the model has selected after the run.
      SelectInTree(model_.selectedNode());
      break;
    }
    case id::kHalt:
      model_.Halt();
      break;
    case id::kWrite:
      Write();
      break;
    case id::kLoad: {
      auto path = prompts_.openFile(stateChoice(*world_));
      if (!path) break;
      world_->catalogue.setFolderSlot(id::kStateFolder, *path);
      const TSequencerMessage m = world_->sequencer.readState(*path);
      if (!m.text.empty()) prompts_.message(m.text, m.caption);
      // A message does not always mean failure: with completed set, the tree is rebuilt even
      // though something was reported.
      if (m.completed || m.text.empty()) BuildTree();
      break;
    }
    default:
      event.Skip();
      return;
  }
  Show();
}

void CSequencingPage::OnChoice(wxCommandEvent& event) {
  const int item = event.GetSelection();
  if (event.GetId() == id::kTypes) {
    model_.ChooseType(item);
  } else {
    // Stays -1 when the event comes from none of the action lists; it is then passed on and the
    // page is left alone.
    int list = -1;
    for (int l = 0; l < 4; ++l) {
      if (event.GetId() == id::kActionLists[l]) list = l;
    }
    if (list < 0) {
      event.Skip();
      return;
    }
    model_.ChooseAction(list, item);
  }
  Show();
}

void CSequencingPage::OnRadio(wxCommandEvent& event) {
  // 1067 gives 0, 1068 gives 1 and 1069 gives 2; ids outside that range are passed on.
  const int index = event.GetId() - id::kSim1;
  if (index < 0 || index > 2) {
    event.Skip();
    return;
  }
  model_.ChooseFigures(index);
  BuildTree();
  Show();
}

void CSequencingPage::OnTreeSelection(wxTreeListEvent& event) {
  if (filling_) return;
  auto* data = dynamic_cast<TNodeData*>(tree_->GetItemData(event.GetItem()));
  if (!data) return;
  model_.Select(data->id);
  Show();
}

void CSequencingPage::OnLoopLeft(wxFocusEvent& event, int which) {
  event.Skip();
  auto* edit = find<wxTextCtrl>(page_, which == 1 ? id::kCount : id::kLower);
  // Hiding a field can also take the focus from it, and the text of a hidden field must not be set
  // on the node.
  if (!edit || !edit->IsShown()) return;
  const TPanelMessage m = model_.SetLoop(which, edit->GetValue().utf8_string());
  if (m.shown()) {
    // The message box waits until the focus change is over, since opening it inside the event
    // would disturb that change. m is copied into the call because the local one is gone by then,
    // and the field takes the focus back for another try.
    edit->CallAfter([this, edit, m] {
      prompts_.message(m.text, m.caption);
      edit->SetFocus();
    });
    return;
  }
  Show();
}
