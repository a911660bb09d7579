// The picture box of the Library Manager page: shows a pose picture scaled to the box, the
// picture centred in a square of its longer side, or "No image" on the empty-state colour.
#pragma once

#include <wx/window.h>

class TPoseImage;

class CBitmapControl : public wxWindow {
 public:
  CBitmapControl(wxWindow* parent, int id, const wxSize& size, const TPoseImage& picture);

 private:
  void OnPaint(wxPaintEvent& event);
  const TPoseImage& picture_;
};
