/*
 * Draws a small two-state button by hand and turns mouse and keyboard input into an ordinary
 * button event. Two flags decide the sunken look: one the owner sets through SetDown, and one that
 * lasts while the mouse button is held. Clicking leaves the owner's flag alone, so the owner
 * answers the event and calls SetDown itself.
 */
#include "panel/ui/MemoryButton.h"

#include <wx/dcbuffer.h>

#include "platform/ui/Accessible.h"

CMemoryButton::CMemoryButton(wxWindow* parent, int id, bool preset, const wxString& name)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kSize, kSize), wxBORDER_NONE | wxWANTS_CHARS),
      preset_(preset) {
  // wxAutoBufferedPaintDC needs this style; the background is not erased first, so OnPaint has to
  // cover the whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  platform::ui::setAccessibleName(this, name.utf8_string());
  SetToolTip(preset ? "Set/Use" : "Clear");
  Bind(wxEVT_PAINT, &CMemoryButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CMemoryButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CMemoryButton::OnLeftUp, this);
  Bind(wxEVT_KEY_DOWN, &CMemoryButton::OnKey, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(false), e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(false), e.Skip(); });
}

void CMemoryButton::SetDown(bool down) {
  if (down == down_) return;
  down_ = down;
  Refresh(false);
}

// Up: a raised face; down: a sunken one; the focused picture adds a dotted frame. PRESET
// shows a filled disc (a stored place), CLEAR a cross.
void CMemoryButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect r = GetClientRect();
  const bool sunken = down_ || pressing_;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(sunken ? wxColour(160, 160, 160) : wxColour(212, 208, 200)));
  dc.DrawRectangle(r);
  const wxColour light(255, 255, 255), dark(64, 64, 64);
  dc.SetPen(wxPen(sunken ? dark : light));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
  dc.SetPen(wxPen(sunken ? light : dark));
  dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
  dc.DrawLine(r.GetRight(), r.GetBottom(), r.GetLeft(), r.GetBottom());
  // A sunken picture moves one pixel right and down: in a 24 pixel face the centre goes from 12,
  // 12 to 13, 13.
  const int shift = sunken ? 1 : 0;
  const wxPoint centre(r.GetWidth() / 2 + shift, r.GetHeight() / 2 + shift);
  if (preset_) {
    dc.SetPen(wxPen(wxColour(0, 0, 128)));
    // The disc's colour follows down_ alone, so pressing an empty PRESET button sinks it but
    // leaves the disc blue.
    dc.SetBrush(wxBrush(down_ ? wxColour(0, 160, 0) : wxColour(0, 0, 160)));
    dc.DrawCircle(centre, 6);
  } else {
    dc.SetPen(wxPen(wxColour(160, 0, 0), 2));
    dc.DrawLine(centre.x - 5, centre.y - 5, centre.x + 5, centre.y + 5);
    dc.DrawLine(centre.x - 5, centre.y + 5, centre.x + 5, centre.y - 5);
  }
  if (HasFocus()) {
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(dark, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(wxRect(r).Deflate(3));
  }
}

void CMemoryButton::OnLeftDown(wxMouseEvent& event) {
  pressing_ = true;
  // With the mouse captured, the release arrives here even when the pointer has left the button.
  CaptureMouse();
  SetFocus();
  Refresh(false);
  event.Skip();
}

void CMemoryButton::OnLeftUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  const bool inside = GetClientRect().Contains(event.GetPosition());
  // A release counts only after a press that began here, and only inside: letting go at x = 30
  // cancels the click.
  const bool was = pressing_;
  pressing_ = false;
  Refresh(false);
  if (was && inside) Click();
}

void CMemoryButton::OnKey(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) {
    Click();
  } else {
    event.Skip();
  }
}

void CMemoryButton::Click() {
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}
