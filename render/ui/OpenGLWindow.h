// The OpenGL canvas of the 3D view, and the frame loop on top of it.
//
// COpenGLWindow owns the rendering context, the fixed GL state, the projection, the clearing
// and presenting of each frame, the background picture and the screen captures (through its
// scene renderer). CD3DFrame adds the frame loop: elapsed time, the order of the steps of a
// frame and the statistics line. The program's view, CSimFrame, derives from CD3DFrame.
#pragma once

#include <wx/glcanvas.h>

#include <memory>
#include <string>

#include "render/FrameLoop.h"
#include "render/gl/SceneRenderer.h"

class COpenGLWindow : public wxGLCanvas {
 public:
  // Creation fails (Ok() false) when the display offers no suitable pixel format; the two
  // messages of that failure are shown.
  explicit COpenGLWindow(wxWindow* parent);
  ~COpenGLWindow() override;

  bool Ok() const { return context_ != nullptr; }

  // Draws the scene: called with the projection set and the buffers cleared.
  virtual void DrawScene() {}

  // Draws a frame outside the paint cycle and presents it.
  void DrawNow();
  // Reads the picture file; invalidates the window. The picture's message, or nullptr.
  const char* loadBackground(const std::string& path);
  // Captured after the next frame is drawn.
  void requestCapture(const std::string& path, bool half);
  // Makes the rendering context current (false before the window can draw).
  bool makeCurrent();

  int ClientWidth() const { return scene_.width; }
  int ClientHeight() const { return scene_.height; }
  TSceneRenderer& Scene() { return scene_; }

 protected:
  // Clears with the current clear colour, draws the background picture when it is shown,
  // then DrawScene; serves a pending capture and swaps the buffers.
  void PresentFrame();

  TSceneRenderer scene_;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}

  std::unique_ptr<wxGLContext> context_;
  bool stateSet_ = false;
};

class CD3DFrame : public COpenGLWindow, protected TFrameSteps {
 public:
  explicit CD3DFrame(wxWindow* parent);

  // The loop is not ready; with callInitScene, InitScene's message aborts. Otherwise the
  // start time is taken and the loop is ready and running; nullptr.
  const char* initialise(bool callInitScene);
  // One turn of the frame loop.
  void Frame() { loop_.frame(*this); }
  void setStatusText(const std::string& text) { loop_.setStatusText(text); }
  const std::string& statusText() const { return loop_.statusText(); }
  TFrameLoop& Loop() { return loop_; }

  virtual const char* InitScene() { return nullptr; }
  const char* RenderFrame() override { return nullptr; }
  const char* Advance(double) override { return nullptr; }
  int AfterFrame() override { return 0; }

 protected:
  TFrameLoop loop_;
};
