/*
 * Fills a window with one stored colour and asks for a repaint only when SetColour brings a
 * different value.
 */
#include "panel/ui/Swatch.h"

#include <wx/dcbuffer.h>

#include "platform/ui/Accessible.h"

CSwatch::CSwatch(wxWindow* parent, int id, const wxSize& size)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  platform::ui::setAccessibleName(this, "Mine");
  Bind(wxEVT_PAINT, &CSwatch::OnPaint, this);
}

void CSwatch::SetColour(uint32_t colour) {
  if (colour == colour_) return;
  colour_ = colour;
  Refresh(false);
}

void CSwatch::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  // Red is in the low byte: 0x0000FF gives red 255, green 0, blue 0.
  const wxColour fill(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF);
  dc.SetBrush(wxBrush(fill));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(GetClientRect());
}
