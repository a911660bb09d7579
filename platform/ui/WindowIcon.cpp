/*
 * Converts RGBA pictures to wxWidgets icons and sets them on the window as one bundle.
 */
#include "platform/ui/WindowIcon.h"

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/toplevel.h>

namespace platform::ui {

void setWindowIcons(wxTopLevelWindow& window, const std::vector<TIconPicture>& pictures) {
  wxIconBundle bundle;
  for (const TIconPicture& picture : pictures) {
    const size_t pixels = static_cast<size_t>(picture.size) * static_cast<size_t>(picture.size);
    // The length must match exactly, because the loop below reads four bytes for every pixel.
    if (picture.size <= 0 || picture.rgba.size() != pixels * 4) continue;
    wxImage image(picture.size, picture.size);
    // GetAlpha has no buffer to return until this is called.
    image.InitAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    // wxImage keeps alpha apart from colour: pixel 2 reads bytes 8 to 11 and fills rgb 6 to 8 and
    // alpha 2.
    for (size_t i = 0; i < pixels; ++i) {
      rgb[3 * i] = picture.rgba[4 * i];
      rgb[3 * i + 1] = picture.rgba[4 * i + 1];
      rgb[3 * i + 2] = picture.rgba[4 * i + 2];
      alpha[i] = picture.rgba[4 * i + 3];
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    bundle.AddIcon(icon);
  }
  // With no usable picture the window keeps the icons it has.
  if (!bundle.IsEmpty()) window.SetIcons(bundle);
}

}  // namespace platform::ui
