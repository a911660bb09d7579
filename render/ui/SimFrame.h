// The 3D view: the right-hand pane of the main window, in which the world's figures are drawn
// with the world's camera, background colour, ambient light and three lights. It paces the
// frame loop from the main frame's timer, turns left drags on a figure into joint turns and
// reaches, other left drags into camera and light movement and right drags into background
// picture movement, and runs the numbered screen captures.
#pragma once

#include <functional>
#include <string>

#include "render/FrameLoop.h"
#include "render/ui/OpenGLWindow.h"
#include "scene/FigurePick.h"

class TWorld;
class CCaptureProgress;

// What a left press on a figure does instead of a camera drag; the main frame connects it to
// the control panel. press is told whether Ctrl is held and returns true when it took the
// press (the drag then goes to drag and release, not to the camera).
struct TViewGrabHandlers {
  std::function<bool(const TPickRay& ray, bool control)> press;
  std::function<void(const TPickRay& ray, int dx, int dy)> drag;
  std::function<void()> release;
};

class CSimFrame : public CD3DFrame {
 public:
  explicit CSimFrame(wxWindow* parent);
  ~CSimFrame() override;

  void SetWorld(TWorld* world);
  void SetGrabHandlers(TViewGrabHandlers handlers) { grab_ = std::move(handlers); }
  TWorld* World() const { return world_; }

  // Initialises the frame loop with InitScene; a message is shown with the caption
  // "Initialisation error".
  void InitialUpdate();
  // Called on every timer message: one frame when the loop runs and more than 32 ms have
  // passed since the last.
  void TimerTick();
  // The client size becomes the size shown in the statistics line.
  void MeasureClientSize();

  // A numbered capture shows its progress in a dialog of its own until it ends or is
  // cancelled.
  void StartCaptureSequence(const std::string& name, int frames, bool half, int skip);
  TGraphicsOptions& Options() { return scene_.options; }
  bool statistics() { return loop_.statistics(); }
  void setStatistics(bool on) { loop_.setStatistics(on); }
  // Frames drawn by the frame loop since the view was made.
  int FramesDrawn() const { return framesDrawn_; }

  const char* InitScene() override;
  const char* Advance(double seconds) override;
  const char* RenderFrame() override;
  int AfterFrame() override;
  void DrawScene() override;

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  static int KeyState(const wxMouseEvent& event);
  bool RayAt(int x, int y, TPickRay& ray) const;
  void ShowCaptureProgress();

  TWorld* world_ = nullptr;
  TFramePacer pacer_;
  int framesDrawn_ = 0;
  TViewGrabHandlers grab_;
  bool jointDrag_ = false;
  int dragX_ = 0, dragY_ = 0;
  CCaptureProgress* captureProgress_ = nullptr;
};
