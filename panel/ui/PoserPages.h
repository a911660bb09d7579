// The pose library manager, the keyframe timeline and the Static and KeyFrame menus on the
// control panel: the Library Manager page's handlers and picture box, the timeline control
// over its placeholder, and the commands the main frame routes here. The pages' controls are
// built by the control panel; this object takes their events before the panel does.
#pragma once

#include <functional>
#include <memory>

#include "panel/LibraryManagerModel.h"
#include "panel/ui/WindowPrompts.h"
#include "scene/KeyframeCommands.h"

class wxWindow;
class wxPanel;
class wxCommandEvent;
class wxFocusEvent;
class CBitmapControl;
class CKeyControl;
class CSequencingPage;
class TControlPanelModel;
class TWorld;
class TPoseImage;

class CPoserPages {
 public:
  // showCharacter shows the Character tab's controls again after the timeline changed them.
  CPoserPages(wxWindow* panel, TControlPanelModel& model, wxPanel* sequencingPage,
              wxPanel* libraryPage, wxPanel* timelinePage, std::function<void()> showCharacter);
  ~CPoserPages();

  void Attach(TWorld* world);
  // The panel's tick: the library page's watch and pictures, the timeline's progress.
  void Tick(bool libraryShown, bool timelineShown);
  // Whether the tick has pose pictures to make.
  bool Busy() const { return library_.makingPictures(); }
  // The Library Manager page was chosen.
  void ShowLibraryPage();
  // The Sequencing page was chosen.
  void ShowSequencingPage();

  // The Static and KeyFrame menu commands: false for any other id.
  bool RunCommand(int id);
  // checked: -1 for a command without a mark, else 0 or 1.
  bool CommandEnabled(int id, bool& enabled, int& checked) const;
  // The questions before the program closes: sequences, each figure's work, the libraries.
  // False when the user cancelled or a save failed: the program stays open.
  bool AskBeforeClose();
  TPoseImage* TakePictureRequest() { return library_.TakeCaptureRequest(); }
  // The node selected in the Sequencing tab's tree, which the Step command releases.
  int SelectedSequenceNode() const;

  TLibraryManagerModel& library() { return library_; }
  TKeyframeCommands* keys() { return keys_.get(); }

 private:
  void OnButton(wxCommandEvent& event);
  void OnChoice(wxCommandEvent& event);
  void OnRadio(wxCommandEvent& event);
  void OnCommentLeft(wxFocusEvent& event);
  void ShowLibrary();
  void AfterKeyCommand(int outcome);
  bool AskFigure(int mode);

  wxWindow* panel_;
  TControlPanelModel& model_;
  wxPanel* libraryPage_;
  std::function<void()> showCharacter_;
  CWindowPrompts prompts_;
  TLibraryManagerModel library_;
  std::unique_ptr<TKeyframeCommands> keys_;
  std::unique_ptr<CSequencingPage> sequencing_;
  CBitmapControl* picture_ = nullptr;
  CKeyControl* timeline_ = nullptr;
  TWorld* world_ = nullptr;
  // What the timeline showed last, to redraw it when the animation changed.
  std::vector<int> shownState_;
};
