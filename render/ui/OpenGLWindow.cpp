/*
 * Holds the canvas that owns the OpenGL context and presents frames, and starts the frame loop on
 * top of it. Drawing goes through makeCurrent, which refuses until the window is on screen and
 * sets the fixed state on its first success. Paint events and DrawNow both end in PresentFrame,
 * which draws, serves captures and swaps the buffers.
 */
#include "render/ui/OpenGLWindow.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "platform/Clock.h"

namespace {

// RGBA, double-buffered, with depth and stencil: the nearest the display offers to the
// 32-bit colour, 8-bit alpha, 64-bit depth and 8-bit stencil format.
wxGLAttributes pixelFormat() {
  wxGLAttributes attributes;
  attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).Stencil(8).EndList();
  return attributes;
}

wxGLAttributes supportedFormat() {
  wxGLAttributes attributes = pixelFormat();
  if (!wxGLCanvas::IsDisplaySupported(attributes)) {
    wxMessageBox("ChoosePixelFormat failed", "Error", wxOK, nullptr);
    wxMessageBox("SetPixelformat Failed!", "Error", wxOK, wxWindow::FindFocus());
  }
  return attributes;
}

}  // namespace

COpenGLWindow::COpenGLWindow(wxWindow* parent)
    : wxGLCanvas(parent, supportedFormat(), wxID_ANY, wxDefaultPosition, wxSize(100, 100),
                 wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE) {
  // Tested again because supportedFormat returns the attributes even after reporting them
  // unsupported. Without a context Ok() is false and makeCurrent refuses each time.
  if (wxGLCanvas::IsDisplaySupported(pixelFormat())) context_ = std::make_unique<wxGLContext>(this);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &COpenGLWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &COpenGLWindow::OnSize, this);
  Bind(wxEVT_ERASE_BACKGROUND, &COpenGLWindow::OnEraseBackground, this);
}

COpenGLWindow::~COpenGLWindow() = default;

bool COpenGLWindow::makeCurrent() {
  if (!context_ || !IsShownOnScreen()) return false;
  if (!SetCurrent(*context_)) return false;
  if (!stateSet_) {
    stateSet_ = true;
    scene_.initialiseGl();
    const wxSize size = GetClientSize();
    scene_.resize(size.x, size.y);
  }
  return true;
}

void COpenGLWindow::PresentFrame() {
  if (!makeCurrent()) return;
  scene_.drawFrame();
  // The frame is read before the buffers are swapped: it is the picture being presented.
  scene_.serveCaptures();
  SwapBuffers();
}

void COpenGLWindow::DrawNow() {
  PresentFrame();
}

void COpenGLWindow::OnPaint(wxPaintEvent&) {
  // A paint handler has to create a wxPaintDC even when OpenGL does the drawing: on Windows it
  // marks the area as painted, and without it paint events would keep coming.
  wxPaintDC dc(this);
  PresentFrame();
}

void COpenGLWindow::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  if (makeCurrent()) {
    scene_.resize(size.x, size.y);
  } else {
    scene_.width = size.x;
    // Stores what resize() would have kept: a client area of 100 by 0 gives a height of 1. The
    // viewport itself is set by the first makeCurrent that succeeds.
    scene_.height = size.y > 0 ? size.y : 1;
  }
  Refresh(false);
  event.Skip();
}

const char* COpenGLWindow::loadBackground(const std::string& path) {
  const char* message = scene_.loadBackground(path);
  Refresh(false);
  return message;
}

void COpenGLWindow::requestCapture(const std::string& path, bool half) {
  scene_.requestCapture(path, half);
}

CD3DFrame::CD3DFrame(wxWindow* parent) : COpenGLWindow(parent), loop_(platform::milliseconds) {}

const char* CD3DFrame::initialise(bool callInitScene) {
  loop_.stop();
  if (callInitScene) {
    // A message returns with the loop still stopped, so CSimFrame::TimerTick takes no turns.
    if (const char* message = InitScene()) return message;
  }
  loop_.start();
  return nullptr;
}
