// The PRESET and CLEAR buttons of the memory slots: 24 x 24 pictures drawn up, down (pressed)
// or focused. A PRESET button is drawn down while its slot is filled. A click sends a
// wxEVT_BUTTON with the button's id.
#pragma once

#include <wx/window.h>

class CMemoryButton : public wxWindow {
 public:
  static constexpr int kSize = 24;
  // preset: a PRESET button (else CLEAR); name is its accessible name.
  CMemoryButton(wxWindow* parent, int id, bool preset, const wxString& name);
  void SetDown(bool down);
  bool Down() const { return down_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnKey(wxKeyEvent& event);
  void click();

  bool preset_;
  bool down_ = false;
  bool pressing_ = false;
};
