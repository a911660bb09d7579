// The control panel: the left pane of the main window, a scrolled form with two tab controls.
// The upper one holds the pages "Lights/Camera", "Character", "Sequencing" and "Library
// Manager", the lower one "User camera/light positions" and "Animation timeline". Every
// control keeps its form id as its window id and has an accessible name.
//
// The panel holds no scene data: each handler makes one call on its model
// (TControlPanelModel) and then shows the model's state again.
#pragma once

#include <wx/bookctrl.h>
#include <wx/scrolwin.h>

#include <map>
#include <memory>
#include <string>

#include "panel/ControlPanelModel.h"

class wxNotebook;
class wxChoice;
class wxSlider;
class wxCheckBox;
class wxRadioButton;
class wxButton;
class wxPanel;
class wxSizer;
class wxStaticBoxSizer;
class wxStaticText;
class CSwatch;
class CMemoryButton;
class TWorld;
class CPoserPages;
class TPoseImage;

class CControlPanel : public wxScrolledWindow {
 public:
  static constexpr int kWidth = 370;
  static constexpr int kHeight = 400;

  explicit CControlPanel(wxWindow* parent);
  ~CControlPanel() override;

  // Stores the world and the figure state file's path, and shows the pages the tabs select.
  void Attach(TWorld* world, const std::string& figureStatePath);
  // Every tick of the main frame's timer, before the view's.
  void Tick();
  // Once the world has scanned the game files: the figures set up from the figure state
  // file (TControlPanelModel::SetUpFigures), its messages shown, every page shown afresh.
  void SetUpFigures();
  // The figure state file, written at close.
  bool WriteFigureState() { return model_.WriteFigureState(); }
  // The Lights/Camera controls, the memory slot buttons and the Character tab shown afresh.
  void RefreshPresets();
  void RefreshAll();

  TControlPanelModel& Model() { return model_; }
  // The Library Manager page, the timeline and the Static and KeyFrame menus.
  CPoserPages& Poser() { return *poser_; }

 private:
  // Building the pages.
  wxPanel* BuildLightsCamera(wxNotebook* tabs);
  wxPanel* BuildCharacter(wxNotebook* tabs);
  wxPanel* BuildSequencing(wxNotebook* tabs);
  wxPanel* BuildLibraryManager(wxNotebook* tabs);
  wxPanel* BuildMemorySlots(wxNotebook* tabs);
  wxPanel* BuildTimeline(wxNotebook* tabs);
  wxChoice* addChoice(wxWindow* parent, int id, const std::string& name);
  wxSlider* AddSlider(wxWindow* parent, int id, const std::string& name, bool vertical, int ticks);

  // Showing the model.
  void ShowCharacter();
  void ShowLightsCamera();
  void ShowMemorySlots();
  void showList(wxChoice* control, const TPanelList& list);
  void ShowMessage(const TPanelMessage& message);

  // Handlers.
  void OnChoice(wxCommandEvent& event);
  void OnCheck(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnUpperPage(wxBookCtrlEvent& event);
  void OnLowerPage(wxBookCtrlEvent& event);

  TControlPanelModel model_;
  std::unique_ptr<CPoserPages> poser_;
  wxNotebook* upper_ = nullptr;
  wxNotebook* lower_ = nullptr;
  CSwatch* swatch_ = nullptr;
  CMemoryButton* memory_[12] = {};
  wxSizer* timeGroup_ = nullptr;
  wxSizer* keyTimeRow_ = nullptr;
  wxSizer* timeSliderRow_ = nullptr;
  wxPanel* characterPage_ = nullptr;
  wxPanel* lightsPage_ = nullptr;
  // Which refill of a list each drop-down shows.
  std::map<wxChoice*, unsigned> shownGeneration_;
};
