// The timeline strip across the bottom of the 3D view: a play/pause button, the current frame
// and time, and the keyframe strip itself (frame numbers, key marks and the current frame of
// the panel's selected figure, drawn with a device context), on which a press moves the
// current frame and a key mark is dragged to move its key. What it shows and does comes from
// TKeyStrip; the button gives the Speed menu's commands to the main window.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <vector>

#include "panel/KeyStripModel.h"

class wxBitmapButton;
class wxStaticText;
class TControlPanelModel;

class CKeyStrip : public wxPanel {
 public:
  // changed gets what an input changed (TKeyStrip::TChange flags): the view shows the new
  // frame, and after a key moved the panel shows the new key times.
  CKeyStrip(wxWindow* parent, TControlPanelModel& panel, std::function<void(int)> changed);

  // The main window's tick: redraws what changed since the last one.
  void Tick();

 private:
  class CAxis;
  void OnPlay(wxCommandEvent& event);
  void Changed(int change);
  void ShowState();
  // The frames along the strip's axis for the selected figure.
  int frames() const;

  TControlPanelModel& panel_;
  TKeyStrip model_;
  std::function<void(int)> changed_;
  wxBitmapButton* play_ = nullptr;
  bool paused_ = false;
  wxStaticText* readout_ = nullptr;
  CAxis* axis_ = nullptr;
  std::vector<int> shown_;
};
