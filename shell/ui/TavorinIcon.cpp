#include "shell/ui/TavorinIcon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Distance from the point to the segment from (ax, ay) to (bx, by).
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Whether the point (in units of the icon's size, 0 to 1 across) lies on the figure: a head,
// a body, arms held out and two legs.
bool onFigure(double x, double y, double stroke) {
  if (std::hypot(x - 0.5, y - 0.25) < 0.1) return true;                        // head
  if (segmentDistance(x, y, 0.5, 0.38, 0.5, 0.6) < stroke * 1.3) return true;  // body
  if (segmentDistance(x, y, 0.22, 0.42, 0.78, 0.42) < stroke) return true;     // arms
  if (segmentDistance(x, y, 0.5, 0.6, 0.38, 0.84) < stroke) return true;       // legs
  return segmentDistance(x, y, 0.5, 0.6, 0.62, 0.84) < stroke;
}

platform::ui::TIconPicture drawIcon(int size) {
  platform::ui::TIconPicture picture;
  picture.size = size;
  picture.rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
  const double pixel = 1.0 / size;
  // Strokes stay at least about a pixel wide on the small icon.
  const double stroke = std::max(0.05, 0.7 * pixel);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      const double x = (px + 0.5) * pixel, y = (py + 0.5) * pixel;
      const double r = std::hypot(x - 0.5, y - 0.5);
      if (r > 0.5) continue;
      uint8_t* p = &picture.rgba[(static_cast<size_t>(py) * static_cast<size_t>(size) + px) * 4];
      if (r > 0.5 - 1.2 * pixel) {
        p[0] = 0x10, p[1] = 0x20, p[2] = 0x50;  // rim
      } else if (onFigure(x, y, stroke)) {
        p[0] = 0xF8, p[1] = 0xE8, p[2] = 0xD0;  // the figure
      } else {
        // The disc, lighter towards its upper left.
        const double light = std::clamp(1.0 - std::hypot(x - 0.35, y - 0.3) * 1.4, 0.0, 1.0);
        p[0] = static_cast<uint8_t>(0x20 + 0x30 * light);
        p[1] = static_cast<uint8_t>(0x48 + 0x48 * light);
        p[2] = static_cast<uint8_t>(0xA0 + 0x50 * light);
      }
      p[3] = 0xFF;
    }
  }
  return picture;
}

}  // namespace

std::vector<platform::ui::TIconPicture> tavorinIconPictures() {
  return {drawIcon(16), drawIcon(32), drawIcon(48)};
}
