/*
 * Pairs an OSMesa context with the memory it draws into; the object owns both, and the buffer must
 * stay in place while the context uses it.
 */
#include "render/gl/Headless.h"

#include <GL/osmesa.h>

#include <cstddef>

THeadlessContext::~THeadlessContext() {
  if (!context_) return;
  // Unbinds first, so that no current context still points at the buffer, which is freed after
  // this body.
  OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVORIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TAVORIN_ASAN)
// The off-screen library keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\n";
}
#endif

bool THeadlessContext::create(int width, int height) {
  if (context_ || width <= 0 || height <= 0) return false;
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context) return false;
  // Four bytes a pixel, widened before multiplying so that large sizes do not overflow int.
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
