// The window the window benchmark measures Tavorin against: a wxWidgets frame of the same
// size holding one OpenGL canvas, which clears to black and draws a white square on every
// paint and nothing else. With --loop it draws and swaps every 33 ms instead, as a bare frame
// loop does.
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <GL/gl.h>

#include <memory>

namespace {

class CCanvas : public wxGLCanvas {
 public:
  CCanvas(wxWindow* parent, const wxGLAttributes& attributes)
      : wxGLCanvas(parent, attributes, wxID_ANY), context_(this) {
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      Draw();
    });
  }

  void Draw() {
    SetCurrent(context_);
    const wxSize size = GetClientSize();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(-0.2f, -0.4f);
    glVertex2f(0.2f, -0.4f);
    glVertex2f(0.2f, 0.4f);
    glVertex2f(-0.2f, 0.4f);
    glEnd();
    SwapBuffers();
  }

 private:
  wxGLContext context_;
};

class CMinimalApp : public wxApp {
 public:
  bool OnInit() override {
    const bool loop = argc > 1 && argv[1] == "--loop";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal OpenGL window", wxDefaultPosition,
                              wxSize(756, 576));
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).Stencil(8).EndList();
    auto* canvas = new CCanvas(frame, attributes);
    frame->Show();
    if (loop) {
      timer_.Bind(wxEVT_TIMER, [canvas](wxTimerEvent&) { canvas->Draw(); });
      timer_.Start(33);
    }
    return true;
  }

 private:
  wxTimer timer_;
};

}  // namespace

wxIMPLEMENT_APP(CMinimalApp);
