/*
 * Connects the control panel's library, timeline and sequencing pages to the models behind them. A
 * page event or menu command changes a model, and the controls are then filled again from it.
 * Construction puts the custom controls in place of their placeholders; Attach must then supply a
 * world before ticks or commands have any effect. Tick carries on picture making and repaints the
 * timeline when its inputs differ from those last shown. The library, the keyframe commands and
 * the sequencing page share one prompts object for their questions.
 */
#include "panel/ui/PoserPages.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "animation/Animation.h"
#include "animation/ui/KeyControl.h"
#include "panel/ControlPanelModel.h"
#include "panel/PanelIds.h"
#include "panel/ui/CommandDialogs.h"
#include "panel/ui/SequencingPage.h"
#include "poselib/ui/BitmapControl.h"
#include "scene/Figure.h"
#include "scene/World.h"
#include "shell/CommandRules.h"
#include "shell/CommandTable.h"

namespace {

namespace id {
constexpr int kActive = 10058, kSecondary = 10059, kFilter = 10060, kItems = 10061;
constexpr int kShownGroup = 10068, kPoses = 10073, kSubsets = 10074;
constexpr int kLoad = 10069, kRename = 10070, kSaveAs = 10071, kUnload = 10072;
constexpr int kShow = 10075, kAddRemove = 10076, kAll = 10077, kUndo = 10078;
constexpr int kDelete = 10079, kCopy = 10080, kMakeImages = 10081;
constexpr int kPoseList = 10082, kComment = 10085, kPoseSim = 10086, kNewImage = 10087;
}  // namespace id

// Gives null both when no window under root has the id and when that window is of another class,
// so callers test the result before use.
template <class T>
T* find(wxWindow* root, int id) {
  return dynamic_cast<T*>(root->FindWindow(id));
}

// Puts the new control where the placeholder was, with the placeholder's size.
void replacePlaceholder(wxWindow* placeholder, wxWindow* control) {
  if (!placeholder) return;
  if (wxSizer* sizer = placeholder->GetContainingSizer()) {
    // Has to come before Destroy: a destroyed window leaves its sizer, and its place in the layout
    // would go with it.
    sizer->Replace(placeholder, control);
  }
  placeholder->Destroy();
}

// Refills the list and restores the model's selection. Neither step sends a choice event, so no
// handler runs again because of it, and freezing hides the half-filled list.
void showList(wxChoice* control, const TPanelList& list) {
  if (!control) return;
  control->Freeze();
  control->Clear();
  for (const TListItem& item : list.items) control->Append(wxString::FromUTF8(item.text));
  control->SetSelection(list.selection);
  control->Thaw();
}

}  // namespace

CPoserPages::CPoserPages(wxWindow* panel, TControlPanelModel& model, wxPanel* sequencingPage,
                         wxPanel* libraryPage, wxPanel* timelinePage,
                         std::function<void()> showCharacter)
    : panel_(panel),
      model_(model),
      libraryPage_(libraryPage),
      showCharacter_(std::move(showCharacter)),
      prompts_(panel) {
  sequencing_ = std::make_unique<CSequencingPage>(sequencingPage, model_, prompts_);
  wxWindow* place = libraryPage->FindWindow(panel_id::kBitmapPlace);
  // The picture box takes the placeholder's parent, since a sizer places children of its own
  // window, and the placeholder's size as its minimum, so the layout keeps room for it.
  picture_ = new CBitmapControl(place->GetParent(), panel_id::kBitmap, place->GetSize(),
                                library_.picture());
  picture_->SetMinSize(place->GetSize());
  replacePlaceholder(place, picture_);

  wxWindow* slot = timelinePage->FindWindow(panel_id::kTimelinePlace);
  CKeyControl::TLink link;
  // Looked up on each call, so the timeline follows the panel's selection without being told; null
  // means no figure is selected.
  link.animation = [this]() -> TAnimation* {
    TFigure* figure = model_.selectedFigure();
    return figure ? &figure->animation : nullptr;
  };
  link.controls = [this] {
    TTimelineControls c;
    for (const TListItem& item : model_.keyTimes.items) c.keyTimes.push_back(item.data);
    c.selectedItem = model_.keyTimes.selection;
    // Sliders 3, 4 and 5 are pre, edit and post, here and in the changed callback below; the two
    // must stay in step.
    c.pre = model_.sliderPosition(3);
    c.edit = model_.sliderPosition(4);
    c.post = model_.sliderPosition(5);
    return c;
  };
  link.changed = [this](const TTimelineControls& c, const TKeyTimeline::TPointResult& r) {
    // A negative selectItem leaves the chosen key time as it is; item 0 is a valid choice.
    if (r.selectItem >= 0) model_.ChooseKeyTime(r.selectItem);
    if (r.slidersChanged) {
      model_.MoveSlider(3, c.pre);
      model_.MoveSlider(4, c.edit);
      model_.MoveSlider(5, c.post);
    }
    if (showCharacter_) showCharacter_();
  };
  timeline_ = new CKeyControl(slot->GetParent(), panel_id::kTimeline, wxSize(-1, 60), link);
  timeline_->SetMinSize(wxSize(-1, 60));
  replacePlaceholder(slot, timeline_);
  timelinePage->Layout();

  // Command events rise from the controls to the page, so one binding for each event type serves
  // all its controls.
  libraryPage_->Bind(wxEVT_BUTTON, &CPoserPages::OnButton, this);
  libraryPage_->Bind(wxEVT_CHOICE, &CPoserPages::OnChoice, this);
  libraryPage_->Bind(wxEVT_RADIOBUTTON, &CPoserPages::OnRadio, this);
  if (auto* comment = find<wxTextCtrl>(libraryPage_, id::kComment)) {
    // Focus events do not rise to parent windows, so this one is bound on the field itself.
    comment->Bind(wxEVT_KILL_FOCUS, &CPoserPages::OnCommentLeft, this);
  }
}

// Defined here, where CSequencingPage is a complete type, as deleting it through the unique_ptr
// requires.
CPoserPages::~CPoserPages() = default;

void CPoserPages::Attach(TWorld* world) {
  world_ = world;
  library_.Attach(world, &prompts_, &model_);
  sequencing_->Attach(world);
  if (!world) return;
  // The callback lets the keyframe commands save a pose through library_, so the page and the
  // commands work on the same library model.
  keys_ = std::make_unique<TKeyframeCommands>(
      *world, prompts_, [this](TFigure& figure) { return library_.SavePoseToLibrary(figure); });
  prompts_.defineSubset = [this]() -> std::string {
    // Without a selected figure the subset is defined for skeleton 0.
    TFigure* figure = model_.selectedFigure();
    return library_.DefineSubset(figure ? figure->skeleton : 0);
  };
}

// True means the caller may go on. With no figure selected, or before the keyframe commands exist,
// there is nothing to ask about and the answer is true without a question.
bool CPoserPages::AskFigure(int mode) {
  TFigure* figure = model_.selectedFigure();
  return !figure || !keys_ || keys_->askSaveChanges(mode, *figure);
}

// ---------------------------------------------------------------------------------------------
// The Library Manager page

void CPoserPages::ShowLibraryPage() {
  // The model is refreshed first, since ShowLibrary only copies what the model already holds.
  library_.Refresh(true, true, true);
  ShowLibrary();
}

void CPoserPages::ShowSequencingPage() {
  sequencing_->Shown();
}

int CPoserPages::SelectedSequenceNode() const {
  return sequencing_ ? sequencing_->selectedNode() : -1;
}

// Copies the library model's state into the page as a whole; handlers call it after changing the
// model instead of updating single controls. Controls that find does not return are passed over.
// The setters used here send no events, so it cannot start itself again through OnChoice or
// OnRadio.
void CPoserPages::ShowLibrary() {
  wxWindow* page = libraryPage_;
  showList(find<wxChoice>(page, id::kActive), library_.activeLibraries);
  showList(find<wxChoice>(page, id::kSecondary), library_.secondaryLibraries);
  showList(find<wxChoice>(page, id::kFilter), library_.skeletonFilter);
  showList(find<wxChoice>(page, id::kPoseList), library_.poses);
  if (auto* items = find<wxListBox>(page, id::kItems)) {
    items->Freeze();
    // Clearing also drops the selected rows, so whatever needs them has to read them before
    // ShowLibrary runs.
    items->Clear();
    for (const TListItem& item : library_.items.items) items->Append(wxString::FromUTF8(item.text));
    items->Thaw();
  }
  if (auto* box = find<wxStaticBox>(page, id::kShownGroup)) box->SetLabel(library_.shownTitle());
  if (auto* b = find<wxButton>(page, id::kShow)) b->SetLabel(library_.showButtonText());
  if (auto* b = find<wxButton>(page, id::kAll)) b->SetLabel(library_.allButtonText());
  if (auto* b = find<wxButton>(page, id::kAddRemove)) b->SetLabel(library_.addButtonText());
  for (int button : {id::kUndo, id::kDelete, id::kCopy}) {
    if (auto* b = find<wxButton>(page, button)) b->Enable(library_.selectionActionsEnabled());
  }
  if (auto* b = find<wxButton>(page, id::kMakeImages)) b->Enable(library_.makeImagesEnabled());
  if (auto* r = find<wxRadioButton>(page, library_.subsetsMode() ? id::kSubsets : id::kPoses)) {
    r->SetValue(true);
  }
  if (auto* comment = find<wxTextCtrl>(page, id::kComment)) {
    comment->ChangeValue(wxString::FromUTF8(library_.comment()));
  }
  picture_->Refresh(false);
  // The labels set above can change in width, so the page is laid out again.
  page->Layout();
}

void CPoserPages::OnButton(wxCommandEvent& event) {
  TFigure* figure = model_.selectedFigure();
  // Passed on as a callback, so the library can ask about the figure's changes at the point where
  // it needs the answer.
  const auto ask = [this] { return AskFigure(0); };
  switch (event.GetId()) {
    case id::kLoad:
      library_.Load();
      break;
    case id::kRename:
      library_.Rename();
      break;
    case id::kSaveAs:
      library_.SaveAs();
      break;
    case id::kUnload:
      library_.Unload();
      break;
    case id::kShow:
      library_.ToggleShown();
      break;
    case id::kAll:
      library_.SelectAllOrRemoveAll();
      break;
    case id::kAddRemove: {
      wxArrayInt chosen;
      // Row numbers, not texts, go to the model, so the list box must still show library_.items in
      // the model's order.
      if (auto* items = find<wxListBox>(libraryPage_, id::kItems)) items->GetSelections(chosen);
      library_.AddOrRemove(std::vector<int>(chosen.begin(), chosen.end()));
      break;
    }
    case id::kDelete:
      library_.DeleteSelection();
      break;
    case id::kUndo:
      library_.UndoDeletes();
      break;
    case id::kCopy:
      library_.CopyToSecondary();
      break;
    case id::kMakeImages:
      if (figure) library_.MakeImages(*figure, ask);
      break;
    case id::kNewImage:
      if (figure) library_.NewImage(*figure, ask);
      break;
    case id::kPoseSim:
      if (figure) library_.PoseSim(*figure, ask);
      break;
    default:
      // An id not handled here goes on to the next handler, and the page is not filled again.
      event.Skip();
      return;
  }
  ShowLibrary();
}

void CPoserPages::OnChoice(wxCommandEvent& event) {
  const int item = event.GetSelection();
  switch (event.GetId()) {
    case id::kActive:
      library_.ChooseActive(item);
      break;
    case id::kSecondary:
      // Only the choice is recorded. The control already shows it, so this case returns without
      // filling the page again.
      library_.secondaryLibraries.selection = item;
      return;
    case id::kFilter:
      library_.ChooseFilter(item);
      break;
    case id::kPoseList:
      library_.ChoosePose(item);
      break;
    default:
      event.Skip();
      return;
  }
  ShowLibrary();
}

void CPoserPages::OnRadio(wxCommandEvent& event) {
  if (event.GetId() != id::kPoses && event.GetId() != id::kSubsets) {
    event.Skip();
    return;
  }
  library_.SetSubsetsMode(event.GetId() == id::kSubsets);
  ShowLibrary();
}

void CPoserPages::OnCommentLeft(wxFocusEvent& event) {
  // The text control's own focus handling must still run, so the event is skipped in every case.
  event.Skip();
  if (auto* comment = find<wxTextCtrl>(libraryPage_, id::kComment)) {
    library_.setComment(comment->GetValue().utf8_string());
  }
}

// ---------------------------------------------------------------------------------------------
// Tick

void CPoserPages::Tick(bool libraryShown, bool timelineShown) {
  if (!world_) return;
  TFigure* figure = model_.selectedFigure();
  if (libraryShown || library_.makingPictures()) {
    // libraryShown is tested last on purpose: put first, it would keep the model from ticking, and
    // pictures from being made, while the page is hidden.
    if (library_.Tick(figure, [this] { return AskFigure(0); }) && libraryShown) ShowLibrary();
  }
  if (timelineShown) {
    // The values the timeline is compared by, flattened to integers. With no figure the list stays
    // empty, so selecting a first figure compares 0 values with 12 and forces a full repaint.
    std::vector<int> state;
    if (figure) {
      const TAnimation& a = figure->animation;
      state = {a.kind,
               a.length,
               a.bounce ? 1 : 0,
               a.frameCount,
               a.selectedKey,
               a.trimStart,
               a.trimEnd,
               model_.keyTimes.selection,
               model_.sliderPosition(3),
               model_.sliderPosition(4),
               model_.sliderPosition(5),
               static_cast<int>(model_.keyTimes.generation)};
    }
    if (state != shownState_) {
      shownState_ = state;
      timeline_->Refresh(false);
    } else {
      // Nothing compared has changed, so showing the progress is enough and the control is not
      // repainted as a whole on each tick.
      timeline_->ShowProgress();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CPoserPages::CommandEnabled(int id, bool& enabled, int& checked) const {
  // No command here carries a mark, so checked is -1 on every path. The result tells only whether
  // the id belongs here; when it is false, enabled is left untouched.
  checked = -1;
  // Relies on the keyframe ids forming one unbroken range from kLoad to kScale; RunCommand tests
  // the same range.
  if (id >= keyframe_command::kLoad && id <= keyframe_command::kScale) {
    enabled = TKeyframeCommands::Enabled(id, model_.selectedFigure());
    return true;
  }
  switch (id) {
    case library_command::kNew:
    case library_command::kLoad:
    case library_command::kSave:
    case library_command::kSaveAs:
    case library_command::kRename:
    case library_command::kSelectPose:
    case library_command::kSavePose:
      enabled = world_ != nullptr;
      return true;
    case library_command::kChoose:
      // The world is tested first because commandState is given a reference to it.
      enabled = world_ && commandUi(id, commandState(*world_)).enabled;
      return true;
    default:
      return false;
  }
}

// outcome is a set of flags, so kKeysChanged is tested by its bit. The key times are filled before
// the tab is shown again, so that it shows the new list. A result of kNothing leaves the display
// alone.
void CPoserPages::AfterKeyCommand(int outcome) {
  if (outcome & TKeyframeCommands::kKeysChanged) model_.FillAnimationTimes();
  if (outcome != TKeyframeCommands::kNothing) {
    model_.RefreshCharacterTab(false, false, false, false);
    if (showCharacter_) showCharacter_();
    timeline_->Refresh(false);
  }
}

// Asks CommandEnabled first, so a disabled command cannot run from here. It still gives true in
// that case: the id is known, and the caller need not look further.
bool CPoserPages::RunCommand(int id) {
  bool enabled = false;
  int checked = -1;
  if (!CommandEnabled(id, enabled, checked)) return false;
  if (!enabled || !world_) return true;
  TFigure* figure = model_.selectedFigure();
  if (id >= keyframe_command::kLoad && id <= keyframe_command::kScale) {
    // Keyframe commands return here; library commands go on to the refresh at the end, even when a
    // dialog was cancelled.
    AfterKeyCommand(keys_->Run(id, figure));
    return true;
  }
  switch (id) {
    case library_command::kNew:
      library_.New();
      break;
    case library_command::kLoad:
      library_.Load();
      break;
    case library_command::kSave:
      library_.Save();
      break;
    case library_command::kSaveAs:
      library_.SaveAs();
      break;
    case library_command::kRename:
      library_.Rename();
      break;
    case library_command::kChoose: {
      TListChoice choice = library_.libraryChoice();
      // The dialog leaves its answer in choice, which is used only when the dialog was accepted.
      if (runListChoice(wxGetTopLevelParent(panel_), choice, dialog_id::kSkillList))
        library_.ChooseLibrary(choice.result);
      break;
    }
    case library_command::kSelectPose:
      if (figure && library_.selectPose(*figure, [this] { return AskFigure(0); })) {
        AfterKeyCommand(TKeyframeCommands::kRefresh);
      }
      break;
    case library_command::kSavePose:
      if (figure) library_.SavePoseToLibrary(*figure);
      break;
    default:
      break;
  }
  library_.Refresh(true, true, true);
  ShowLibrary();
  return true;
}

// Asks in a fixed order: sequences, figures, then each library slot. The first refusal ends the
// round at once, while anything saved before it stays saved. Without a world or keyframe commands
// there is nothing to ask.
bool CPoserPages::AskBeforeClose() {
  if (!world_ || !keys_) return true;
  TSequencer& sequencer = world_->sequencer;
  if (sequencer.AnyModified()) {
    const auto answer = prompts_.question("Save sequence?", "Sequence changed", true);
    if (answer == platform::TPrompts::kCancel) return false;
    // Write also gives false when its file dialog is cancelled, so Yes followed by Cancel keeps
    // the program open.
    if (answer == platform::TPrompts::kYes && !sequencing_->Write()) return false;
    // Reached after Yes and No alike. With the flags cleared, cancelling a later question does not
    // bring this one back at the next attempt, unless a sequence has changed again.
    sequencer.ClearModified();
  }
  // Each figure asked about is made current first: the panel shows which one it is.
  const auto makeCurrent = [this](int figure) {
    model_.applyLayout(-1, figure);
    if (showCharacter_) showCharacter_();
  };
  if (!keys_->askAboutEveryFigure(makeCurrent)) return false;
  for (int slot = 0; slot < TWorld::kPoseLibraries; ++slot) {
    if (!library_.UnloadCheck(slot, true, true)) return false;
  }
  return true;
}
