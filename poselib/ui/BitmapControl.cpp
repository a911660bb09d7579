/*
 * Paints a pose picture by sampling it once per pixel of the client area, so it follows the
 * window's size, or a centred text when the picture is not valid.
 */
#include "poselib/ui/BitmapControl.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "platform/ui/Accessible.h"
#include "poselib/PoseImage.h"

// The picture is held by reference: it must outlive the control, and a change to it shows only at
// the next paint.
CBitmapControl::CBitmapControl(wxWindow* parent, int id, const wxSize& size,
                               const TPoseImage& picture)
    : wxWindow(parent, id, wxDefaultPosition, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      picture_(picture) {
  platform::ui::setAccessibleName(this, "Pose picture");
  // wxAutoBufferedPaintDC requires this style; nothing is erased beforehand, so OnPaint has to
  // cover the whole client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CBitmapControl::OnPaint, this);
}

void CBitmapControl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  if (!picture_.valid) {
    const uint32_t c = TPoseImage::kBackground;
    dc.SetBackground(wxBrush(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
    dc.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize extent = dc.GetTextExtent("No image");
    dc.DrawText("No image", (size.x - extent.x) / 2, (size.y - extent.y) / 2);
    return;
  }
  wxImage image(size.x, size.y, false);
  unsigned char* rgb = image.GetData();
  for (int j = 0; j < size.y; ++j) {
    for (int i = 0; i < size.x; ++i) {
      // Both coordinates stay below 1: at width 200, column 199 samples 0.995. The colour's low
      // byte is red.
      const uint32_t c = picture_.sample(static_cast<float>(i) / static_cast<float>(size.x),
                                         static_cast<float>(j) / static_cast<float>(size.y));
      unsigned char* p =
          rgb + 3 * (static_cast<size_t>(j) * static_cast<size_t>(size.x) + static_cast<size_t>(i));
      p[0] = static_cast<unsigned char>(c & 0xFF);
      p[1] = static_cast<unsigned char>((c >> 8) & 0xFF);
      p[2] = static_cast<unsigned char>((c >> 16) & 0xFF);
    }
  }
  dc.DrawBitmap(wxBitmap(image), 0, 0);
}
