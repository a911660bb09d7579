// The keyframe timeline: a custom-drawn control that shows the current figure's animation
// along a time axis (keys or the CFP edit window, the playback position, the trim range) and
// turns clicks and drags into key choices, edit windows and trim limits. What it draws and
// what a point does come from TKeyTimeline; the owner links it to the animation and to the
// key time list and the Pre, Edit and Post sliders.
#pragma once

#include <wx/window.h>

#include <functional>

#include "animation/KeyTimeline.h"

class TAnimation;

class CKeyControl : public wxWindow {
 public:
  struct TLink {
    // The current figure's animation, or nullptr; looked up before every paint and click.
    std::function<TAnimation*()> animation;
    // The companion controls as they are now.
    std::function<TTimelineControls()> controls;
    // A point changed the key choice or the sliders.
    std::function<void(const TTimelineControls&, const TKeyTimeline::TPointResult&)> changed;
  };

  CKeyControl(wxWindow* parent, int id, const wxSize& size, TLink link);

  // Draws the playback position (the control panel's tick, while the timeline shows).
  void ShowProgress();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void handle(const wxPoint& point, bool pressed, bool shift);
  void draw(wxDC& dc, const TTimelineShape& shape);

  TLink link_;
  TKeyTimeline timeline_;
  bool capturing_ = false;
};
