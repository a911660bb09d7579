#include "renamer/ui/BrindleIcon.h"

#include <cmath>
#include <cstdint>

namespace {

// Draws the diamond into a size × size picture. The diamond is taller than it is wide, its
// widest row a little above the middle; the left half is lit and the right half shaded.
platform::ui::TIconPicture drawDiamond(int size) {
  platform::ui::TIconPicture picture;
  picture.size = size;
  picture.rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
  const double cx = (size - 1) / 2.0;
  const double top = 0.5, bottom = size - 1.5, waist = size * 0.42;
  const double halfWidth = size * 0.34;
  const double edge = size <= 16 ? 1.0 : 1.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dy = y < waist ? (waist - y) / (waist - top) : (y - waist) / (bottom - waist);
      const double dx = std::fabs(x - cx) / halfWidth;
      const double reach = 1.0 - dx - dy;  // above zero inside the diamond
      if (reach < 0) continue;
      const double inside = reach * halfWidth;  // roughly the distance to the outline in pixels
      uint8_t r, g, b;
      if (inside < edge) {
        r = 0x10, g = 0x50, b = 0x18;  // outline
      } else if (x < cx) {
        r = 0x70, g = 0xE0, b = 0x60;  // lit face
      } else {
        r = 0x28, g = 0xA0, b = 0x30;  // shaded face
      }
      if (y < waist && x < cx && inside > edge && inside < edge + 1.5 && size > 16) {
        r = 0xD0, g = 0xFF, b = 0xC0;  // highlight along the upper left edge
      }
      uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 0xFF;
    }
  }
  return picture;
}

}  // namespace

std::vector<platform::ui::TIconPicture> brindleIconPictures() {
  return {drawDiamond(16), drawDiamond(32)};
}
