/*
 * Lays out the control panel as two notebooks of wx controls and keeps them in step with a
 * TControlPanelModel. Command events climb from the controls to the panel, where one handler per
 * event kind recognises the control by its window id, calls the model and then copies the model's
 * state back into the pages concerned. The controls hold no state of their own that counts: the
 * Show methods overwrite them from the model. The sequencing, library and timeline pages are only
 * laid out here and then handed to CPoserPages. The constructor builds everything, Attach supplies
 * the world, and Tick has to be called repeatedly after that.
 */
#include "panel/ui/ControlPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treelist.h>

#include <algorithm>

#include "panel/PanelIds.h"
#include "panel/ui/MemoryButton.h"
#include "panel/ui/PoserPages.h"
#include "panel/ui/Swatch.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/FileDialog.h"
#include "scene/World.h"

namespace {

using namespace panel_id;

// Space in pixels between and around the controls on all pages.
constexpr int kGap = 4;

// Searches root and all windows below it. The result is null if the id is absent or belongs to a
// control of another class, so callers test it before use.
template <class T>
T* find(wxWindow* root, int id) {
  return dynamic_cast<T*>(root->FindWindow(id));
}

// This and the next four helpers use the visible text as the accessible name too, so a screen
// reader announces what is on the screen. The parent window owns the new control and deletes it;
// callers never do.
wxStaticText* label(wxWindow* parent, int id, const char* text) {
  auto* l = new wxStaticText(parent, id, text);
  platform::ui::setAccessibleName(l, text);
  return l;
}

wxButton* button(wxWindow* parent, int id, const char* text) {
  auto* b = new wxButton(parent, id, text);
  platform::ui::setAccessibleName(b, text);
  return b;
}

wxCheckBox* checkBox(wxWindow* parent, int id, const char* text) {
  auto* c = new wxCheckBox(parent, id, text);
  platform::ui::setAccessibleName(c, text);
  return c;
}

// wxRB_GROUP on the first button opens a new group, and the buttons created after it under the
// same parent join it. The creation order therefore decides which buttons exclude each other.
wxRadioButton* radio(wxWindow* parent, int id, const char* text, bool first) {
  auto* r =
      new wxRadioButton(parent, id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
  platform::ui::setAccessibleName(r, text);
  return r;
}

// Makes the box itself rather than leaving it to the sizer, because only this way can it be given
// an id.
wxStaticBoxSizer* group(wxWindow* parent, int id, const char* text) {
  auto* box = new wxStaticBox(parent, id, text);
  platform::ui::setAccessibleName(box, text);
  return new wxStaticBoxSizer(box, wxVERTICAL);
}

// The parent for controls inside a group: they are created as children of the box, not of the
// page.
wxWindow* boxOf(wxStaticBoxSizer* sizer) {
  return sizer->GetStaticBox();
}

// Appends without clearing, so it is meant for a freshly made control. texts must hold at least
// count entries, and the selection comes last because the row has to exist by then.
void setItems(wxChoice* control, const char* const* texts, int count, int selection) {
  for (int i = 0; i < count; ++i) control->Append(wxString::FromUTF8(texts[i]));
  control->SetSelection(selection);
}

}  // namespace

CControlPanel::CControlPanel(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kWidth, kHeight),
                       wxVSCROLL | wxHSCROLL) {
  platform::ui::setAccessibleName(this, "Control panel");
  // The panel scrolls in steps of 8 pixels both ways once its content outgrows the window.
  SetScrollRate(8, 8);
  auto* column = new wxBoxSizer(wxVERTICAL);

  upper_ = new wxNotebook(this, kUpperTabs);
  platform::ui::setAccessibleName(upper_, "Pages");
  lightsPage_ = BuildLightsCamera(upper_);
  characterPage_ = BuildCharacter(upper_);
  upper_->AddPage(lightsPage_, TControlPanelModel::kUpperPageTexts[0]);
  upper_->AddPage(characterPage_, TControlPanelModel::kUpperPageTexts[1]);
  wxPanel* sequencingPage = BuildSequencing(upper_);
  upper_->AddPage(sequencingPage, TControlPanelModel::kUpperPageTexts[2]);
  wxPanel* libraryPage = BuildLibraryManager(upper_);
  upper_->AddPage(libraryPage, TControlPanelModel::kUpperPageTexts[3]);
  column->Add(upper_, 0, wxEXPAND | wxALL, kGap);

  lower_ = new wxNotebook(this, kLowerTabs);
  platform::ui::setAccessibleName(lower_, "Positions and timeline");
  lower_->AddPage(BuildMemorySlots(lower_), TControlPanelModel::kLowerPageTexts[0]);
  wxPanel* timelinePage = BuildTimeline(lower_);
  lower_->AddPage(timelinePage, TControlPanelModel::kLowerPageTexts[1]);
  // Created once the three pages it receives exist with their controls. It shares model_ with this
  // panel, and the callback lets it have the character page redrawn after a change.
  poser_ = std::make_unique<CPoserPages>(this, model_, sequencingPage, libraryPage, timelinePage,
                                         [this] { ShowCharacter(); });
  column->Add(lower_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  SetSizer(column);
  // Takes the scrollable area from the sizer's least size instead of resizing the panel to it.
  FitInside();

  // Command events travel up the parent chain, so one binding per kind on the panel covers the
  // controls on every page. Handlers skip the ids they do not know.
  Bind(wxEVT_CHOICE, &CControlPanel::OnChoice, this);
  Bind(wxEVT_CHECKBOX, &CControlPanel::OnCheck, this);
  Bind(wxEVT_RADIOBUTTON, &CControlPanel::OnRadio, this);
  Bind(wxEVT_BUTTON, &CControlPanel::OnButton, this);
  Bind(wxEVT_SLIDER, &CControlPanel::OnSlider, this);
  // Bound to the notebooks only after their pages were added, so a page change raised during the
  // building does not reach these handlers. Attach reports the open pages to the model instead.
  upper_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CControlPanel::OnUpperPage, this);
  lower_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CControlPanel::OnLowerPage, this);
}

// Defined here because deleting poser_ through std::unique_ptr needs the complete type of
// CPoserPages.
CControlPanel::~CControlPanel() = default;

wxChoice* CControlPanel::addChoice(wxWindow* parent, int id, const std::string& name) {
  // A narrow least width: the lists grow with the pane, not with their longest entry.
  auto* c = new wxChoice(parent, id, wxDefaultPosition, wxSize(60, -1));
  platform::ui::setAccessibleName(c, name);
  return c;
}

wxSlider* CControlPanel::AddSlider(wxWindow* parent, int id, const std::string& name, bool vertical,
                                   int ticks) {
  // Every slider runs from 0 to 100 and starts in the middle; the model deals in these positions,
  // not in angles or times. The ticks argument is the distance between marks: 20 divides the range
  // into five parts, 10 into ten.
  auto* s = new wxSlider(parent, id, 50, 0, 100, wxDefaultPosition,
                         vertical ? wxSize(-1, 110) : wxSize(80, -1),
                         (vertical ? wxSL_VERTICAL : wxSL_HORIZONTAL) | wxSL_AUTOTICKS);
  s->SetTickFreq(ticks);
  platform::ui::setAccessibleName(s, name);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Pages

wxPanel* CControlPanel::BuildLightsCamera(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* view = group(page, kViewpointGroup, "Viewpoint and rotation");
  auto* viewRow = new wxBoxSizer(wxHORIZONTAL);
  auto* preset = addChoice(boxOf(view), kPresetList, "Preset");
  // The count must not exceed the model's text array. The row selected here is only a starting
  // value, which ShowLightsCamera replaces as soon as the model is shown.
  setItems(preset, TControlPanelModel::kPresetTexts, 10, 8);
  auto* rotation = addChoice(boxOf(view), kRotationList, "Rotation");
  setItems(rotation, TControlPanelModel::kRotationTexts, 3, 0);
  viewRow->Add(preset, 1, wxRIGHT, kGap);
  viewRow->Add(rotation, 1);
  view->Add(viewRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(view, 0, wxEXPAND | wxALL, kGap);

  auto* controls = group(page, kCameraLightGroup, "Camera/Light controls");
  wxWindow* box = boxOf(controls);
  auto* selectRow = new wxBoxSizer(wxHORIZONTAL);
  auto* selection = addChoice(box, kSelectionList, "Selection");
  setItems(selection, TControlPanelModel::kSelectionTexts, 7, 2);
  selectRow->Add(selection, 1, wxRIGHT, kGap);
  selectRow->Add(checkBox(box, kRequired, "Required"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
  selectRow->Add(checkBox(box, kUsePicture, "Use picture"), 0, wxALIGN_CENTER_VERTICAL);
  controls->Add(selectRow, 0, wxEXPAND | wxALL, kGap);

  auto* sliders = new wxFlexGridSizer(2, kGap, kGap);
  sliders->AddGrowableCol(1);
  static const char* const names[4] = {"Direction", "Elevation", "Zoom", "Offset"};
  // Labels and sliders take consecutive ids from their bases: i = 2 gives label 1045, kZoomLabel,
  // and slider 1049, named "SliderV3". OnSlider subtracts the same base to get the index back, so
  // these ids must stay together.
  for (int i = 0; i < 4; ++i) {
    sliders->Add(label(box, kDirectionLabel + i, names[i]), 0, wxALIGN_CENTER_VERTICAL);
    sliders->Add(AddSlider(box, kSliderV1 + i, std::string("SliderV") + char('1' + i), false, 20),
                 1, wxEXPAND);
  }
  controls->Add(sliders, 0, wxEXPAND | wxALL, kGap);

  auto* colourRow = new wxBoxSizer(wxHORIZONTAL);
  // Kept in a member because ShowLightsCamera sets its colour directly, without a search by id.
  swatch_ = new CSwatch(box, kSwatch, wxSize(48, 24));
  colourRow->Add(swatch_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
  colourRow->Add(button(box, kChangeColour, "Change"), 0, wxRIGHT, kGap);
  colourRow->Add(button(box, kAddPicture, "Add Picture"), 0);
  controls->Add(colourRow, 0, wxALL, kGap);
  column->Add(controls, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  page->SetSizer(column);
  return page;
}

wxPanel* CControlPanel::BuildCharacter(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* figures = group(page, kFiguresGroup, "Characters visible + control");
  auto* figuresRow = new wxBoxSizer(wxHORIZONTAL);
  auto* layouts = addChoice(boxOf(figures), kLayoutList, "Layout");
  setItems(layouts, TControlPanelModel::kLayoutTexts, TControlPanelModel::kLayouts, 3);
  figuresRow->Add(layouts, 1, wxRIGHT, kGap);
  // Left empty here: its rows depend on the model and arrive through showList, unlike the fixed
  // texts of the layout list.
  auto* control = addChoice(boxOf(figures), kControlList, "Control");
  control->SetMinSize(wxSize(90, -1));
  figuresRow->Add(control, 0);
  figures->Add(figuresRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(figures, 0, wxEXPAND | wxALL, kGap);

  // Three columns: label, mesh, texture. The two list columns share any extra width.
  auto* parts = new wxFlexGridSizer(3, kGap, kGap);
  parts->AddGrowableCol(1);
  parts->AddGrowableCol(2);
  parts->Add(label(page, kTypeLabel, "Type"), 0, wxALIGN_CENTER_VERTICAL);
  parts->Add(addChoice(page, kFigureTypeList, "Figure type"), 1, wxEXPAND);
  // Fills the third cell of the type row. A grid sizer places items strictly in order, so without
  // it the "Body" label would move up into this row and shift everything after it.
  parts->AddSpacer(0);
  parts->Add(label(page, kBodyLabel, "Body"), 0, wxALIGN_CENTER_VERTICAL);
  parts->Add(addChoice(page, kBodyMeshList, "Body mesh"), 1, wxEXPAND);
  parts->Add(addChoice(page, kBodyTextureList, "Body texture"), 1, wxEXPAND);
  parts->Add(label(page, kHeadLabel, "Head"), 0, wxALIGN_CENTER_VERTICAL);
  parts->Add(addChoice(page, kHeadMeshList, "Head mesh"), 1, wxEXPAND);
  parts->Add(addChoice(page, kHeadTextureList, "Head texture"), 1, wxEXPAND);
  column->Add(parts, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);

  auto* filters = new wxBoxSizer(wxHORIZONTAL);
  filters->Add(checkBox(page, kTextureFilter, "Filter"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
               kGap);
  filters->Add(label(page, kFilterLabel, "Body/skin"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
  auto* body = addChoice(page, kBodyFilter, "Body filter");
  setItems(body, TControlPanelModel::kBodyFilterTexts, 4, 2);
  auto* skin = addChoice(page, kSkinFilter, "Skin filter");
  setItems(skin, TControlPanelModel::kSkinFilterTexts, 4, 1);
  filters->Add(body, 1, wxRIGHT, kGap);
  filters->Add(skin, 1);
  column->Add(filters, 0, wxEXPAND | wxALL, kGap);

  auto* joints = group(page, kJointGroup, "Joint control");
  wxWindow* box = boxOf(joints);
  joints->Add(addChoice(box, kJointList, "Joint"), 0, wxEXPAND | wxALL, kGap);
  auto* jointRow = new wxBoxSizer(wxHORIZONTAL);
  for (int i = 0; i < 3; ++i) {
    // Joint sliders get ids 1018 to 1020, and i is also the index the model knows them by.
    wxSlider* s = AddSlider(box, kSliderJ1 + i, std::string("SliderJ") + char('1' + i), true, 10);
    // A press on the slider starts a change that is one undo step: the drag that follows,
    // or the keys pressed on the slider it gave the focus to.
    s->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      model_.StartSliderChange();
      // Without this the native slider would never see the press, and its thumb could not be
      // dragged.
      e.Skip();
    });
    jointRow->Add(s, 0, wxRIGHT, kGap);
  }
  auto* steps = new wxBoxSizer(wxVERTICAL);
  // The three ids must stay consecutive and in this order: OnRadio takes id - kCourse as the step,
  // and ShowCharacter adds the step to kCourse to find the button.
  steps->Add(radio(box, kCourse, "Course", true));
  steps->Add(radio(box, kMedium, "Medium", false));
  steps->Add(radio(box, kFine, "Fine", false));
  steps->AddSpacer(kGap * 2);
  steps->Add(button(box, kUndo, "Undo"));
  jointRow->Add(steps, 0, wxLEFT, kGap);
  joints->Add(jointRow, 0, wxALL, kGap);
  column->Add(joints, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  auto* time = group(page, kTimeGroup, "Animation time");
  // The group and its two rows are kept in members so that ShowCharacter can hide or show each of
  // them as a whole.
  timeGroup_ = time;
  box = boxOf(time);
  keyTimeRow_ = new wxBoxSizer(wxHORIZONTAL);
  keyTimeRow_->Add(addChoice(box, kKeyTimeList, "Key time"), 1);
  time->Add(keyTimeRow_, 0, wxEXPAND | wxALL, kGap);
  // With three columns the first loop below fills the row of labels and the second the row of
  // sliders, which puts each name above its slider.
  timeSliderRow_ = new wxFlexGridSizer(3, kGap, kGap);
  static const char* const names[3] = {"Pre", "Edit", "Post"};
  static const int ticks[3] = {20, 10, 20};
  for (int i = 0; i < 3; ++i) timeSliderRow_->Add(label(box, kPreLabel + i, names[i]));
  for (int i = 0; i < 3; ++i) {
    // Ids 1060 to 1062, in the same order as the labels. To the model these are sliders 3 to 5,
    // following the three joint sliders.
    timeSliderRow_->Add(AddSlider(box, kPreSlider + i, names[i], false, ticks[i]));
  }
  time->Add(timeSliderRow_, 0, wxALL, kGap);
  column->Add(time, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  page->SetSizer(column);
  return page;
}

wxPanel* CControlPanel::BuildSequencing(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* column = new wxBoxSizer(wxVERTICAL);
  // A native tree: a screen reader reads its rows.
  auto* tree = new wxTreeListCtrl(page, 1066, wxDefaultPosition, wxSize(-1, 150),
                                  wxTL_SINGLE | wxTL_NO_HEADER);
  tree->AppendColumn("Sequence");
  platform::ui::setAccessibleName(tree, "Sequence");
  column->Add(tree, 0, wxEXPAND | wxALL, kGap);

  auto* figures = group(page, 1073, "Figures to be controlled");
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  // Created in the order of the model's figure numbers: 0 for Sim1, 1 for Sim2 and 2 for both.
  radios->Add(radio(boxOf(figures), 1067, "Sim1", true), 0, wxRIGHT, kGap);
  radios->Add(radio(boxOf(figures), 1068, "Sim2", false), 0, wxRIGHT, kGap);
  radios->Add(radio(boxOf(figures), 1069, "Both", false));
  figures->Add(radios, 0, wxALL, kGap);
  column->Add(figures, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);

  auto* edits = new wxBoxSizer(wxHORIZONTAL);
  // OnButton has no case for these ids, so it skips their events and leaves them to other
  // handlers. The same goes for the run buttons further down.
  for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
           {1070, "Add"}, {1071, "+Child"}, {1072, "Delete"}}) {
    edits->Add(button(page, id, text), 0, wxRIGHT, kGap);
  }
  column->Add(edits, 0, wxALL, kGap);

  auto* node = new wxFlexGridSizer(2, kGap, kGap);
  node->AddGrowableCol(1);
  node->Add(label(page, 1083, "Change node type"), 0, wxALIGN_CENTER_VERTICAL);
  node->Add(addChoice(page, 1074, "Change node type"), 1, wxEXPAND);
  node->Add(label(page, 1087, "Loop count"), 0, wxALIGN_CENTER_VERTICAL);
  // Holds the upper bound as well: TSequencingModel fills it from the node's b for plain and
  // random loops alike. The edit in the next row takes only the lower bound, a.
  auto* count = new wxTextCtrl(page, 1075);
  platform::ui::setAccessibleName(count, "Loop count");
  node->Add(count, 1, wxEXPAND);
  node->Add(label(page, 1089, "Random between"), 0, wxALIGN_CENTER_VERTICAL);
  auto* between = new wxBoxSizer(wxHORIZONTAL);
  auto* lowest = new wxTextCtrl(page, 1076);
  platform::ui::setAccessibleName(lowest, "Random between");
  between->Add(lowest, 1, wxRIGHT, kGap);
  between->Add(label(page, 1088, "and"), 0, wxALIGN_CENTER_VERTICAL);
  node->Add(between, 1, wxEXPAND);
  // Label and list ids are written out because they do not run on: action lists 0 to 3 are 1077,
  // 1078, 1126 and 1127.
  for (const auto& [labelId, listId, text] :
       std::initializer_list<std::tuple<int, int, const char*>>{{1084, 1077, "Sim1 Action"},
                                                                {1086, 1078, "Sim2 Action"},
                                                                {1128, 1126, "Sim3 Action"},
                                                                {1129, 1127, "Sim4 Action"}}) {
    node->Add(label(page, labelId, text), 0, wxALIGN_CENTER_VERTICAL);
    node->Add(addChoice(page, listId, text), 1, wxEXPAND);
  }
  column->Add(node, 0, wxEXPAND | wxALL, kGap);

  auto* runs = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
           {1081, "Run"}, {1082, "Halt"}, {1079, "Write"}, {1080, "Load"}}) {
    runs->Add(button(page, id, text), 0, wxRIGHT, kGap);
  }
  column->Add(runs, 0, wxALL, kGap);
  page->SetSizer(column);
  return page;
}

wxPanel* CControlPanel::BuildLibraryManager(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* active = group(page, 10063, "Active library");
  active->Add(addChoice(boxOf(active), 10058, "Active library"), 0, wxEXPAND | wxALL, kGap);
  auto* activeRow = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
           {10069, "Load"}, {10070, "Rename"}, {10071, "Save As"}}) {
    activeRow->Add(button(boxOf(active), id, text), 0, wxRIGHT, kGap);
  }
  active->Add(activeRow, 0, wxALL, kGap);
  column->Add(active, 0, wxEXPAND | wxALL, kGap);

  auto* secondary = group(page, 10064, "Secondary library");
  auto* secondaryRow = new wxBoxSizer(wxHORIZONTAL);
  secondaryRow->Add(addChoice(boxOf(secondary), 10059, "Secondary library"), 1, wxRIGHT, kGap);
  secondaryRow->Add(button(boxOf(secondary), 10072, "Unload"));
  secondary->Add(secondaryRow, 0, wxEXPAND | wxALL, kGap);
  column->Add(secondary, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  auto* multiple = group(page, 10065, "Multiple Selection");
  wxWindow* box = boxOf(multiple);
  // This group sits inside another, so its parent is the outer group's box, and its own list in
  // turn is a child of the inner box.
  auto* skeleton = group(box, 10066, "Select For Skeleton");
  skeleton->Add(addChoice(boxOf(skeleton), 10060, "Select For Skeleton"), 0, wxEXPAND | wxALL,
                kGap);
  multiple->Add(skeleton, 0, wxEXPAND | wxALL, kGap);
  auto* kinds = new wxBoxSizer(wxHORIZONTAL);
  // Opens a new radio group, separate from the one on the sequencing page.
  kinds->Add(radio(box, kPosesRadio, "Poses", true), 0, wxRIGHT, kGap);
  kinds->Add(radio(box, 10074, "Subsets", false));
  multiple->Add(kinds, 0, wxALL, kGap);
  auto* shown = group(box, 10068, "Unselected Poses");
  // wxLB_EXTENDED lets the user mark ranges and scattered rows, so code reading this list has to
  // ask for several selections.
  auto* items = new wxListBox(boxOf(shown), 10061, wxDefaultPosition, wxSize(-1, 100), 0, nullptr,
                              wxLB_EXTENDED);
  platform::ui::setAccessibleName(items, "Items");
  shown->Add(items, 0, wxEXPAND | wxALL, kGap);
  multiple->Add(shown, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);
  // Two columns filled row by row: the seven buttons take four rows and leave the last cell empty.
  // The order of the pairs is the order on screen, which differs from the order of the ids.
  auto* selectionButtons = new wxGridSizer(2, kGap, kGap);
  for (const auto& [id, text] :
       std::initializer_list<std::pair<int, const char*>>{{10075, "Show Selected"},
                                                          {10077, "Select All"},
                                                          {10076, "Add to selection"},
                                                          {10079, "Delete selection"},
                                                          {10078, "UnDo"},
                                                          {10080, "Copy to secondary"},
                                                          {10081, "Make Images"}}) {
    selectionButtons->Add(button(box, id, text), 0, wxEXPAND);
  }
  multiple->Add(selectionButtons, 0, wxEXPAND | wxALL, kGap);
  column->Add(multiple, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);

  auto* pose = group(page, 10067, "Pose selection");
  // From here on box means the pose group; controls created below this line belong to it.
  box = boxOf(pose);
  pose->Add(addChoice(box, 10082, "Pose selection"), 0, wxEXPAND | wxALL, kGap);
  auto* poseRow = new wxBoxSizer(wxHORIZONTAL);
  auto* comment =
      new wxTextCtrl(box, 10085, wxEmptyString, wxDefaultPosition, wxSize(-1, 64), wxTE_MULTILINE);
  platform::ui::setAccessibleName(comment, "Comment");
  poseRow->Add(comment, 1, wxEXPAND | wxRIGHT, kGap);
  // Reserves 64 by 64 pixels beside the comment for the picture; this class draws nothing into it.
  auto* picture = new wxPanel(box, kBitmapPlace, wxDefaultPosition, wxSize(64, 64));
  platform::ui::setAccessibleName(picture, "Pose picture");
  poseRow->Add(picture, 0);
  pose->Add(poseRow, 0, wxEXPAND | wxALL, kGap);
  auto* poseButtons = new wxBoxSizer(wxHORIZONTAL);
  poseButtons->Add(button(box, 10086, "Pose Sim"), 0, wxRIGHT, kGap);
  poseButtons->Add(button(box, 10087, "New Image"));
  pose->Add(poseButtons, 0, wxALL, kGap);
  column->Add(pose, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kGap);
  page->SetSizer(column);
  return page;
}

wxPanel* CControlPanel::BuildMemorySlots(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* memory = group(page, kMemoryGroup, "User defined Presets");
  wxWindow* box = boxOf(memory);
  auto* target = addChoice(box, kMouseTargetList, "Mouse target");
  setItems(target, TControlPanelModel::kMouseTargetTexts, 4, 0);
  // Wide enough for "Light-1": at the narrow least width of the lists it shows only "...".
  target->SetMinSize(wxSize(110, -1));
  memory->Add(target, 0, wxALL, kGap);
  // Seven columns hold one label and six buttons, so all PRESET buttons have to be added before
  // the "Clear" label for the two rows to come out right.
  auto* grid = new wxFlexGridSizer(7, kGap, kGap);
  grid->Add(label(box, kSetUseLabel, "Set/Use"), 0, wxALIGN_CENTER_VERTICAL);
  for (int slot = 0; slot < 6; ++slot) {
    // PRESET buttons take the even places and CLEAR buttons the odd ones, in the array and in the
    // ids alike. Slot 2 has "PRESET 3" at index 4 with id 1117 and "CLEAR 3" at index 5 with id
    // 1118. OnButton reverses this sum.
    memory_[2 * slot] = new CMemoryButton(box, kFirstMemoryButton + 2 * slot, true,
                                          wxString::Format("PRESET %d", slot + 1));
    grid->Add(memory_[2 * slot]);
  }
  grid->Add(label(box, kClearLabel, "Clear"), 0, wxALIGN_CENTER_VERTICAL);
  for (int slot = 0; slot < 6; ++slot) {
    memory_[2 * slot + 1] = new CMemoryButton(box, kFirstMemoryButton + 2 * slot + 1, false,
                                              wxString::Format("CLEAR %d", slot + 1));
    grid->Add(memory_[2 * slot + 1]);
  }
  memory->Add(grid, 0, wxALL, kGap);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(memory, 0, wxEXPAND | wxALL, kGap);
  page->SetSizer(column);
  return page;
}

wxPanel* CControlPanel::BuildTimeline(wxNotebook* tabs) {
  auto* page = new wxPanel(tabs);
  auto* timeline = group(page, kTimelineGroup, "Animation timeline");
  // A bare panel as the place for the timeline, 60 pixels high and as wide as the page allows.
  auto* place = new wxPanel(boxOf(timeline), kTimelinePlace, wxDefaultPosition, wxSize(-1, 60));
  platform::ui::setAccessibleName(place, "Timeline");
  timeline->Add(place, 0, wxEXPAND | wxALL, kGap);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(timeline, 0, wxEXPAND | wxALL, kGap);
  page->SetSizer(column);
  return page;
}

// ---------------------------------------------------------------------------------------------
// Showing the model

void CControlPanel::Attach(TWorld* world, const std::string& figureStatePath) {
  // The model needs its world before anything is read from it, so it comes first and RefreshAll
  // last. In between, the model is told which pages are open, because the page handlers report
  // only later changes.
  model_.Attach(world, figureStatePath);
  poser_->Attach(world);
  model_.SetUpperPage(upper_->GetSelection());
  model_.SetLowerPage(lower_->GetSelection());
  RefreshAll();
}

// Covers the pages this class fills itself. The library and sequencing pages are shown by
// CPoserPages when they are opened.
void CControlPanel::RefreshAll() {
  ShowLightsCamera();
  ShowMemorySlots();
  ShowCharacter();
}

void CControlPanel::RefreshPresets() {
  ShowMemorySlots();
}

void CControlPanel::showList(wxChoice* control, const TPanelList& list) {
  if (!control) return;
  // Remembers for each control which generation of the list it last showed. While that number is
  // unchanged the texts are not looked at, so a refresh costs little even for lists with thousands
  // of rows.
  auto shown = shownGeneration_.find(control);
  if (shown == shownGeneration_.end() || shown->second != list.generation) {
    // A refill with the same texts leaves the control as it is.
    bool same = control->GetCount() == list.items.size();
    for (unsigned i = 0; same && i < list.items.size(); ++i) {
      same = control->GetString(i) == wxString::FromUTF8(list.items[i].text);
    }
    if (!same) {
      // Freezing holds back painting while the rows are replaced, so the list does not flicker or
      // repaint for each row.
      control->Freeze();
      control->Clear();
      for (const TListItem& item : list.items) control->Append(wxString::FromUTF8(item.text));
      control->Thaw();
    }
    // Recorded even if the texts turned out equal, otherwise every later call would compare all of
    // them again.
    shownGeneration_[control] = list.generation;
  }
  // Checked on every call, since the selection can change without a refill, and a rebuilt control
  // has lost its selection.
  if (control->GetSelection() != list.selection) control->SetSelection(list.selection);
}

void CControlPanel::ShowCharacter() {
  wxWindow* page = characterPage_;
  // The setters used in this method send no command events in wxWidgets, so showing the model does
  // not set off the handlers again.
  showList(find<wxChoice>(page, kFigureTypeList), model_.figureTypes);
  showList(find<wxChoice>(page, kControlList), model_.controlList);
  showList(find<wxChoice>(page, kBodyMeshList), model_.bodyMeshes);
  showList(find<wxChoice>(page, kBodyTextureList), model_.bodyTextures);
  showList(find<wxChoice>(page, kHeadMeshList), model_.headMeshes);
  showList(find<wxChoice>(page, kHeadTextureList), model_.headTextures);
  showList(find<wxChoice>(page, kJointList), model_.joints);
  showList(find<wxChoice>(page, kKeyTimeList), model_.keyTimes);
  // Replaces the selection showList gave this list a few lines above, so it has to come after that
  // call. The model derives this row separately.
  if (auto* c = find<wxChoice>(page, kControlList)) c->SetSelection(model_.controlSelection());
  if (auto* c = find<wxChoice>(page, kLayoutList)) c->SetSelection(model_.layout());
  if (auto* c = find<wxChoice>(page, kBodyFilter)) c->SetSelection(model_.bodyFilter());
  if (auto* c = find<wxChoice>(page, kSkinFilter)) c->SetSelection(model_.skinFilter());
  if (auto* c = find<wxCheckBox>(page, kTextureFilter)) c->SetValue(model_.textureFilter());
  // Step 1 gives 1035, "Medium". Switching one button on clears the others in its group.
  if (auto* r = find<wxRadioButton>(page, kCourse + model_.step())) r->SetValue(true);
  if (auto* b = find<wxButton>(page, kUndo)) b->Enable(model_.canUndo());
  for (int i = 0; i < 6; ++i) {
    // The model numbers all six sliders in one run: 0 to 2 are the joints, 3 to 5 the times. For i
    // = 4 the id is 1060 + 4 - 3 = 1061, the "Edit" slider.
    const int id = i < 3 ? kSliderJ1 + i : kPreSlider + i - 3;
    if (auto* s = find<wxSlider>(page, id)) {
      // A slider already at the right place is left alone, so a drag is disturbed only if the
      // model settled on another position.
      if (s->GetValue() != model_.sliderPosition(i)) s->SetValue(model_.sliderPosition(i));
    }
  }
  const bool group = model_.timeGroupShown();
  // ShowItems reaches everything inside the group, rows included. The rows must therefore be set
  // afterwards; the other way round, this call would bring hidden rows back.
  timeGroup_->ShowItems(group);
  if (group) {
    keyTimeRow_->ShowItems(model_.keyTimesShown());
    timeSliderRow_->ShowItems(model_.timeSlidersShown());
  }
  // Showing or hiding rows changes the space the page needs, so its controls are placed anew and
  // the panel's scroll range is recomputed.
  page->Layout();
  FitInside();
}

void CControlPanel::ShowLightsCamera() {
  wxWindow* page = lightsPage_;
  // One copy of the state serves the whole method, so all controls show the same moment of the
  // model.
  const TLightsCameraView v = model_.LightsCameraView();
  if (auto* c = find<wxChoice>(page, kRotationList)) c->SetSelection(v.rotation);
  if (auto* c = find<wxChoice>(page, kPresetList)) c->SetSelection(v.preset);
  if (auto* c = find<wxChoice>(page, kSelectionList)) c->SetSelection(v.selection);
  if (auto* c = find<wxCheckBox>(page, kRequired)) {
    c->SetValue(v.requiredChecked);
    c->Enable(v.requiredEnabled);
    c->Show(v.requiredShown);
  }
  if (auto* c = find<wxCheckBox>(page, kUsePicture)) {
    c->SetValue(v.usePictureChecked);
    c->Enable(v.usePictureEnabled);
    c->Show(v.usePictureShown);
  }
  if (auto* b = find<wxButton>(page, kChangeColour)) b->Enable(v.changeEnabled);
  if (auto* b = find<wxButton>(page, kAddPicture)) {
    b->Show(v.addPictureShown);
    b->Enable(v.addPictureShown);
  }
  for (int i = 0; i < 4; ++i) {
    if (auto* s = find<wxSlider>(page, kSliderV1 + i)) {
      // Set only when different, as on the character page, so that a slider being dragged is not
      // moved needlessly. Enabling depends on a single flag for all four.
      if (s->GetValue() != v.sliders[i]) s->SetValue(v.sliders[i]);
      s->Enable(v.slidersEnabled);
    }
  }
  swatch_->SetColour(v.colour);
  // Closes or opens the gaps left by the boxes and the button that were just hidden or shown.
  page->Layout();
}

void CControlPanel::ShowMemorySlots() {
  // Only the PRESET buttons, at even indexes, show whether their slot is filled; a filled slot
  // looks pressed. The CLEAR buttons keep their look.
  for (int slot = 0; slot < 6; ++slot) memory_[2 * slot]->SetDown(model_.memorySlotFilled(slot));
  // Searches from the panel itself, because this list is on the lower notebook and not on either
  // of the kept pages.
  if (auto* c = find<wxChoice>(this, kMouseTargetList)) c->SetSelection(model_.mouseTargetItem());
}

void CControlPanel::ShowMessage(const TPanelMessage& message) {
  // The model returns a message even when it has nothing to say, and shown() tells the two apart,
  // so handlers can pass on every result unchecked.
  if (message.shown()) platform::ui::messageBox(this, message.text, message.caption);
}

// ---------------------------------------------------------------------------------------------
// Handlers: one model call, then the model shown again

void CControlPanel::SetUpFigures() {
  // The messages appear one after another, and the pages are refreshed only when the last has been
  // dealt with.
  for (const TPanelMessage& message : model_.SetUpFigures()) ShowMessage(message);
  RefreshAll();
}

void CControlPanel::Tick() {
  const TControlPanelModel::TTickResult result = model_.Tick();
  if (result.lightsChanged) ShowLightsCamera();
  // false leaves out erasing the background first, which would flicker at each tick.
  if (result.repaint) Refresh(false);
  // CPoserPages learns whether its library and timeline pages are the open ones. The model's page
  // numbers are used, so they must be kept current by Attach and the page handlers.
  poser_->Tick(model_.upperPage() == TControlPanelModel::kLibraryManager,
               model_.lowerPage() == TControlPanelModel::kTimelinePage);
}

void CControlPanel::OnChoice(wxCommandEvent& event) {
  const int item = event.GetSelection();
  // Cases that break affect the character page and share the ShowCharacter call at the end. Cases
  // that return have shown the pages they touch themselves.
  switch (event.GetId()) {
    case kLayoutList:
      // applyLayout takes a layout row and a control value. -1 leaves out the one that was not
      // chosen, here the control and in the next case the layout.
      model_.applyLayout(item, -1);
      break;
    case kControlList:
      // The row is only an index into the model's list; what counts is its data. The check also
      // catches -1, an event without a selection.
      if (item >= 0 && item < static_cast<int>(model_.controlList.items.size())) {
        model_.applyLayout(-1, model_.controlList.items[static_cast<size_t>(item)].data);
      }
      break;
    case kFigureTypeList:
      model_.ChangeFigureType(item);
      break;
    case kBodyMeshList:
    case kBodyTextureList:
    case kHeadMeshList:
    case kHeadTextureList:
      // Mesh and texture lists go through one call, and the model tells them apart by the control
      // id. That ties it to the values in panel_id.
      ShowMessage(model_.ChoosePartItem(event.GetId(), item));
      break;
    case kBodyFilter:
      model_.SetBodyFilter(item);
      break;
    case kSkinFilter:
      model_.SetSkinFilter(item);
      break;
    case kJointList:
      model_.SelectJointRow(item);
      break;
    case kKeyTimeList:
      model_.ChooseKeyTime(item);
      break;
    case kSelectionList:
      model_.ChooseSelection(item);
      ShowLightsCamera();
      // The slots are shown again too, since which of them are filled can depend on the chosen
      // camera or light.
      ShowMemorySlots();
      return;
    case kRotationList:
      model_.ChooseRotation(item);
      ShowLightsCamera();
      return;
    case kPresetList:
      model_.ChoosePreset(item);
      ShowLightsCamera();
      return;
    case kMouseTargetList:
      ShowMessage(model_.ChooseMouseTarget(item));
      ShowMemorySlots();
      return;
    default:
      // Lists on the sequencing and library pages arrive here as well. Skipping lets their events
      // travel on instead of ending unhandled.
      event.Skip();
      return;
  }
  ShowCharacter();
}

void CControlPanel::OnCheck(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kTextureFilter:
      model_.SetTextureFilter(event.IsChecked());
      // The filter belongs to the character page, so this case returns before the lights page and
      // the slots are redrawn.
      ShowCharacter();
      return;
    case kRequired:
      model_.SetRequired(event.IsChecked());
      break;
    case kUsePicture:
      model_.SetUsePicture(event.IsChecked());
      break;
    default:
      event.Skip();
      return;
  }
  ShowLightsCamera();
  ShowMemorySlots();
}

void CControlPanel::OnRadio(wxCommandEvent& event) {
  const int id = event.GetId();
  // The two other radio groups have ids outside this range and are skipped below.
  if (id >= kCourse && id <= kFine) {
    model_.setStep(id - kCourse);
    ShowCharacter();
    return;
  }
  event.Skip();
}

void CControlPanel::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  // Twelve ids, 1113 to 1124. Id 1118 gives index 5, so slot 5 / 2 = 2 and, being odd, the CLEAR
  // button of that slot.
  if (id >= kFirstMemoryButton && id < kFirstMemoryButton + 12) {
    const int index = id - kFirstMemoryButton;
    model_.PressMemoryButton(index / 2, index % 2 == 1);
    // Pressing a button can fill or empty a slot and can also move the camera or light, so both
    // pages are shown again.
    ShowMemorySlots();
    ShowLightsCamera();
    return;
  }
  switch (id) {
    case kUndo:
      model_.Undo();
      ShowCharacter();
      return;
    case kChangeColour: {
      wxColourData data;
      const uint32_t c = model_.LightsCameraView().colour;
      // The model packs a colour with red in the lowest byte, then green, then blue. Red 255,
      // green 128 and blue 0 make 0x0080FF, and this line takes the bytes apart again to preset
      // the dialog.
      data.SetColour(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      wxColourDialog dialog(this, &data);
      if (dialog.ShowModal() == wxID_OK) {
        const wxColour chosen = dialog.GetColourData().GetColour();
        // Packs in the same order as above. The casts make the shifts unsigned and wide enough for
        // the blue byte.
        model_.SetColour(static_cast<uint32_t>(chosen.Red()) |
                         (static_cast<uint32_t>(chosen.Green()) << 8) |
                         (static_cast<uint32_t>(chosen.Blue()) << 16));
      }
      ShowLightsCamera();
      return;
    }
    case kAddPicture: {
      platform::ui::TFileDialogOptions options;
      options.defaultExtension = ".bmp";
      options.initialName = "*.bmp";
      options.filter = "Bitmap files (*.bmp)|*.bmp|All files (*.*)|*.*||";
      if (TWorld* world = model_.world()) {
        // The starting folder is set only if there is a world and its catalogue returns one;
        // otherwise the dialog keeps its default.
        if (const char* folder = world->catalogue.folderSlot(2)) options.initialFolder = folder;
      }
      // Cancelling yields no path, and the present picture stays.
      if (auto path = platform::ui::chooseFileToOpen(this, options)) {
        model_.SetBackgroundPicture(*path);
      }
      ShowLightsCamera();
      return;
    }
    default:
      event.Skip();
  }
}

void CControlPanel::OnSlider(wxCommandEvent& event) {
  const int id = event.GetId();
  const int position = event.GetInt();
  // Each range is checked from its own base, so a slider id maps straight to a model index. Joint
  // sliders become 0 to 2.
  if (id >= kSliderJ1 && id < kSliderJ1 + 3) {
    model_.MoveSlider(id - kSliderJ1, position);
  } else if (id >= kPreSlider && id < kPreSlider + 3) {
    // The time sliders continue the count: id 1061 gives 3 + 1061 - 1060 = 4, the index
    // ShowCharacter uses for it.
    model_.MoveSlider(3 + id - kPreSlider, position);
  } else if (id >= kSliderV1 && id < kSliderV1 + 4) {
    // The view sliders have a numbering of their own, 0 to 3, and affect only the lights page,
    // hence the early return.
    model_.MoveViewSlider(id - kSliderV1, position);
    ShowLightsCamera();
    return;
  } else {
    event.Skip();
    return;
  }
  ShowCharacter();
}

void CControlPanel::OnUpperPage(wxBookCtrlEvent& event) {
  // The model hears of the new page first, so the page is then shown from a model that already
  // knows it is open.
  model_.SetUpperPage(event.GetSelection());
  if (event.GetSelection() == TControlPanelModel::kCharacter) ShowCharacter();
  if (event.GetSelection() == TControlPanelModel::kLightsCamera) ShowLightsCamera();
  if (event.GetSelection() == TControlPanelModel::kLibraryManager) poser_->ShowLibraryPage();
  if (event.GetSelection() == TControlPanelModel::kSequencing) poser_->ShowSequencingPage();
  // Page events are passed on in any case, so the notebook's own processing still takes place.
  event.Skip();
}

void CControlPanel::OnLowerPage(wxBookCtrlEvent& event) {
  model_.SetLowerPage(event.GetSelection());
  // The timeline page needs no call here: Tick tells CPoserPages whether it is open.
  if (event.GetSelection() == TControlPanelModel::kMemorySlots) ShowMemorySlots();
  event.Skip();
}
