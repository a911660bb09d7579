// The off-screen context on Windows: a WGL context on a hidden window, drawing into a
// framebuffer object of the asked size (the hidden window's own buffer is never shown, and
// may be smaller than the frame).
#include "render/gl/Headless.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/gl.h>

namespace {

// The Windows GL/gl.h stops at OpenGL 1.1, so the framebuffer object constants are defined here.
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kStencilAttachment = 0x8D20;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kRgba8 = 0x8058;

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using StorageFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLsizei);
using AttachFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint);
using StatusFn = GLenum(APIENTRY*)(GLenum);

// The framebuffer object functions, by their core names or, on older drivers, the
// extension's.
struct TFramebufferFunctions {
  GenFn genFramebuffers = nullptr;
  BindFn bindFramebuffer = nullptr;
  GenFn genRenderbuffers = nullptr;
  BindFn bindRenderbuffer = nullptr;
  StorageFn renderbufferStorage = nullptr;
  AttachFn framebufferRenderbuffer = nullptr;
  StatusFn checkFramebufferStatus = nullptr;
  GenFn deleteFramebuffers = nullptr;  // same shape as gen: (count, const names)
  GenFn deleteRenderbuffers = nullptr;

  template <typename F>
  static F get(const char* core, const char* extension) {
    // wglGetProcAddress finds functions only while a context is current, and gives null for a name
    // the driver lacks. Each function falls back to its extension name separately.
    PROC proc = wglGetProcAddress(core);
    if (!proc) proc = wglGetProcAddress(extension);
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
  }

  // Call it with the new context current. It succeeds only when every pointer was found, so later
  // code calls them without checking.
  bool load() {
    genFramebuffers = get<GenFn>("glGenFramebuffers", "glGenFramebuffersEXT");
    bindFramebuffer = get<BindFn>("glBindFramebuffer", "glBindFramebufferEXT");
    genRenderbuffers = get<GenFn>("glGenRenderbuffers", "glGenRenderbuffersEXT");
    bindRenderbuffer = get<BindFn>("glBindRenderbuffer", "glBindRenderbufferEXT");
    renderbufferStorage = get<StorageFn>("glRenderbufferStorage", "glRenderbufferStorageEXT");
    framebufferRenderbuffer =
        get<AttachFn>("glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    checkFramebufferStatus =
        get<StatusFn>("glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    deleteFramebuffers = get<GenFn>("glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    deleteRenderbuffers = get<GenFn>("glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    return genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer &&
           renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus &&
           deleteFramebuffers && deleteRenderbuffers;
  }
};

// What THeadlessContext holds behind its untyped pointer. The null and zero defaults matter:
// destroy reads them to tell how far creation got.
struct TWglContext {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC gl = nullptr;
  TFramebufferFunctions fbo;
  GLuint framebuffer = 0;
  GLuint renderbuffers[2] = {0, 0};
};

constexpr wchar_t kWindowClass[] = L"TavorinOffscreen";

bool registerWindowClass() {
  // Registration runs once per process and its outcome is kept, a failure included. A class that
  // already exists counts as registered. CS_OWNDC gives each window a device context of its own,
  // which keeps its pixel format.
  static const bool registered = [] {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Undoes creation in reverse order and accepts a partly built context. The framebuffer and
// renderbuffer names are nonzero only after load succeeded, so the function pointers are never
// called while null. The OpenGL deletes act on the current context, so this one must be current on
// the calling thread, and they must come before it is released.
void destroy(TWglContext* c) {
  if (c->gl) {
    if (c->framebuffer) {
      c->fbo.bindFramebuffer(kFramebuffer, 0);
      c->fbo.deleteFramebuffers(1, &c->framebuffer);
    }
    if (c->renderbuffers[0]) c->fbo.deleteRenderbuffers(2, c->renderbuffers);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(c->gl);
  }
  if (c->dc) ReleaseDC(c->window, c->dc);
  if (c->window) DestroyWindow(c->window);
  delete c;
}

}  // namespace

// A failed create cleans up after itself and leaves context_ null, so there is nothing to free
// here then.
THeadlessContext::~THeadlessContext() {
  if (context_) destroy(static_cast<TWglContext*>(context_));
}

bool THeadlessContext::create(int width, int height) {
  // An object makes at most one context; a second create returns false and leaves the first
  // untouched.
  if (context_ || width <= 0 || height <= 0 || !registerWindowClass()) return false;
  auto* c = new TWglContext;
  // The window is created without WS_VISIBLE and exists only to supply a device context. Its 16 x
  // 16 size does not limit the picture, which goes to renderbuffers of the asked size.
  c->window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  c->dc = c->window ? GetDC(c->window) : nullptr;
  PIXELFORMATDESCRIPTOR format = {};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 24;
  format.cAlphaBits = 8;
  format.cDepthBits = 24;
  format.cStencilBits = 8;
  const int chosen = c->dc ? ChoosePixelFormat(c->dc, &format) : 0;
  // The order is fixed: the pixel format must be set before the context is created, and the
  // context must be current before load can look up functions. The chain stops at the first
  // failure, and a missing window or device context arrives here as a chosen format of 0.
  if (!chosen || !SetPixelFormat(c->dc, chosen, &format) || !(c->gl = wglCreateContext(c->dc)) ||
      !wglMakeCurrent(c->dc, c->gl) || !c->fbo.load()) {
    destroy(c);
    return false;
  }
  c->fbo.genFramebuffers(1, &c->framebuffer);
  c->fbo.bindFramebuffer(kFramebuffer, c->framebuffer);
  c->fbo.genRenderbuffers(2, c->renderbuffers);
  // The first renderbuffer holds the colour, the second depth and stencil together.
  c->fbo.bindRenderbuffer(kRenderbuffer, c->renderbuffers[0]);
  c->fbo.renderbufferStorage(kRenderbuffer, kRgba8, width, height);
  c->fbo.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer,
                                 c->renderbuffers[0]);
  c->fbo.bindRenderbuffer(kRenderbuffer, c->renderbuffers[1]);
  c->fbo.renderbufferStorage(kRenderbuffer, kDepth24Stencil8, width, height);
  c->fbo.framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer,
                                 c->renderbuffers[1]);
  // The same buffer is attached a second time because its format packs 24 bits of depth and 8 of
  // stencil into each pixel.
  c->fbo.framebufferRenderbuffer(kFramebuffer, kStencilAttachment, kRenderbuffer,
                                 c->renderbuffers[1]);
  // Storage the driver refuses, for example for a size above its limit, shows up here as an
  // incomplete framebuffer.
  if (c->fbo.checkFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
    destroy(c);
    return false;
  }
  // As a memory context starts: the whole frame is the viewport, drawn and read in place.
  glViewport(0, 0, width, height);
  // A framebuffer object has no front or back buffer, so drawing and reading both name its colour
  // attachment.
  glDrawBuffer(kColorAttachment0);
  glReadBuffer(kColorAttachment0);
  // Only a finished context is stored, and from here the destructor owns it. The framebuffer stays
  // bound and the context current, so the caller can draw at once.
  context_ = c;
  width_ = width;
  height_ = height;
  return true;
}
