// The colour swatch of the Lights/Camera page: a plain window filled with one colour, white
// until it is given one. It takes no input.
#pragma once

#include <wx/window.h>

#include <cstdint>

class CSwatch : public wxWindow {
 public:
  CSwatch(wxWindow* parent, int id, const wxSize& size);
  // A COLORREF value (red in the low byte).
  void SetColour(uint32_t colour);
  uint32_t Colour() const { return colour_; }

 private:
  void OnPaint(wxPaintEvent& event);
  uint32_t colour_ = 0xFFFFFF;
};
