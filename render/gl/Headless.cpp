#include "render/gl/Headless.h"

#include <GL/osmesa.h>

#include <cstddef>

THeadlessContext::~THeadlessContext() {
  if (context_) OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool THeadlessContext::create(int width, int height) {
  if (context_ || width <= 0 || height <= 0) return false;
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) return false;
  buffer_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (!OSMesaMakeCurrent(context, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
    OSMesaDestroyContext(context);
    return false;
  }
  context_ = context;
  width_ = width;
  height_ = height;
  return true;
}
