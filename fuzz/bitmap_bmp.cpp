// Drives the BMP reader from arbitrary bytes; a bitmap that reads is laid out as a zoomed
// background and taken as a capture that is written back as BMP bytes and sampled.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mesh/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static COGLBackground background;  // kept between inputs: its buffer only grows
  if (background.readBytes(std::span(data, size)) != nullptr) return 0;
  background.fit = 0;
  background.zoom = 3;
  background.offsetX = 5;
  (void)background.layout(64, 48);
  if (background.width() > 0 && background.width() <= 4096 && background.rows() > 0 &&
      background.rows() <= 4096) {
    COGLCapture capture;
    // Rows of blue, green, red read as red, green, blue: the same row layout.
    capture.setCapture(background.width(), background.rows(), background.pixels());
    (void)capture.bmpBytes(true);
    (void)capture.sample(0.5f, 0.25f);
    (void)capture.thumbnail(16);
  }
  return 0;
}
