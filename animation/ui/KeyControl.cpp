/*
 * Paints the shapes that timeline_ hands out and feeds mouse points back to it, with positions in
 * percent of the client area. Painting and pointing both ask link_ afresh for the animation, so no
 * copy of it can go stale here; the lasting state is timeline_ and the capturing_ flag. A press
 * captures the mouse and goes through handle, and moves follow as drags until the button comes up
 * or the capture is lost. handle tells the owner of a change before it asks for a repaint.
 */
#include "animation/ui/KeyControl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/Accessible.h"

namespace {

// Red sits in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue; the top byte is ignored.
wxColour colourOf(uint32_t c) {
  return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Rounds down and stays inside the area: for size 200, 50 percent gives 100, and 100 percent gives
// 199 instead of 200. An empty area gives 0.
int pixel(int size, float percent) {
  const int p = static_cast<int>(std::floor(static_cast<double>(size) * percent * 0.01));
  return std::clamp(p, 0, std::max(size - 1, 0));
}

}  // namespace

CKeyControl::CKeyControl(wxWindow* parent, int id, const wxSize& size, TLink link)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      link_(std::move(link)) {
  platform::ui::setAccessibleName(this, "Timeline");
  // wxAutoBufferedPaintDC needs this style, set before the first paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CKeyControl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CKeyControl::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CKeyControl::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CKeyControl::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CKeyControl::OnCaptureLost, this);
}

void CKeyControl::draw(wxDC& dc, const TTimelineShape& s) {
  const wxSize size = GetClientSize();
  const int w = size.x, h = size.y;
  const wxColour colour = colourOf(s.colour);
  switch (s.kind) {
    case TTimelineShape::kFill: {
      const int x0 = pixel(w, s.x0), x1 = pixel(w, s.x1);
      const int y0 = pixel(h, s.y0), y1 = pixel(h, s.y1);
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(colour));
      // The far edge is left out, so fills that meet at 50 do not overlap. At 100 the clamped edge
      // falls one pixel short, hence the added 1: a width of 200 filled from 0 to 100 gives 199 -
      // 0 + 1 = 200.
      dc.DrawRectangle(x0, y0, std::max(x1 - x0 + (s.x1 >= 100 ? 1 : 0), 0),
                       std::max(y1 - y0 + (s.y1 >= 100 ? 1 : 0), 0));
      break;
    }
    case TTimelineShape::kTriangle: {
      const wxPoint points[3] = {{pixel(w, s.x0), pixel(h, s.y0)},
                                 {pixel(w, s.x1), pixel(h, s.y1)},
                                 {pixel(w, s.x2), pixel(h, s.y2)}};
      dc.SetPen(wxPen(colour));
      dc.SetBrush(wxBrush(colour));
      dc.DrawPolygon(3, points);
      break;
    }
    case TTimelineShape::kLine: {
      const int x = pixel(w, s.x0);
      const int y0 = pixel(h, s.y0), y1 = pixel(h, s.y1);
      dc.SetPen(wxPen(colour));
      dc.DrawLine(x, y0, x, y1);
      if (s.thick) {
        // The second column goes towards the middle, so a thick line at either end stays inside
        // the window.
        const int second = s.x0 >= 50 ? x - 1 : x + 1;
        dc.DrawLine(second, y0, second, y1);
      }
      break;
    }
    case TTimelineShape::kText: {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetTextForeground(colour);
      const wxString text = wxString::FromUTF8(s.text);
      const wxSize extent = dc.GetTextExtent(text);
      dc.DrawText(text, (w - extent.x) / 2, (h - extent.y) / 2);
      break;
    }
  }
}

void CKeyControl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  TAnimation* animation = link_.animation ? link_.animation() : nullptr;
  const TTimelineControls controls = link_.controls ? link_.controls() : TTimelineControls();
  for (const TTimelineShape& shape : timeline_.paint(animation, controls)) draw(dc, shape);
}

void CKeyControl::ShowProgress() {
  if (!IsShownOnScreen()) return;
  TAnimation* animation = link_.animation ? link_.animation() : nullptr;
  TTimelineShape fill;
  if (!timeline_.progress(animation, fill)) return;
  wxClientDC dc(this);
  draw(dc, fill);
}

void CKeyControl::handle(const wxPoint& point, bool pressed, bool shift) {
  TAnimation* animation = link_.animation ? link_.animation() : nullptr;
  if (!animation) return;
  TTimelineControls controls = link_.controls ? link_.controls() : TTimelineControls();
  const wxSize size = GetClientSize();
  // The divisor is at least 1 for an empty window. During a captured drag, a point outside the
  // window gives values below 0 or above 100.
  const float x = 100.f * static_cast<float>(point.x) / static_cast<float>(std::max(size.x, 1));
  const float y = 100.f * static_cast<float>(point.y) / static_cast<float>(std::max(size.y, 1));
  const TKeyTimeline::TPointResult result = pressed
                                                ? timeline_.press(animation, controls, x, y, shift)
                                                : timeline_.drag(animation, controls, x, y);
  // controls is a local copy and the next paint asks link_.controls again, so the owner has to
  // take the values over in changed or they are lost.
  if ((result.selectItem >= 0 || result.slidersChanged) && link_.changed) {
    link_.changed(controls, result);
  }
  if (result.redraw) Refresh(false);
}

void CKeyControl::OnLeftDown(wxMouseEvent& event) {
  capturing_ = true;
  if (!HasCapture()) CaptureMouse();
  handle(event.GetPosition(), true, event.ShiftDown());
}

void CKeyControl::OnMotion(wxMouseEvent& event) {
  if (capturing_ && event.LeftIsDown()) handle(event.GetPosition(), false, false);
}

void CKeyControl::OnLeftUp(wxMouseEvent&) {
  if (!capturing_) return;
  capturing_ = false;
  if (HasCapture()) ReleaseMouse();
}

void CKeyControl::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The capture is already gone, so there is nothing to release; wxWidgets expects a window that
  // captures the mouse to handle this event.
  capturing_ = false;
}
