/*
 * Ties the frame loop, the world and the mouse together in the 3D view. TimerTick lets a frame
 * through when the loop runs and the pacer finds it due; the loop's steps Advance, RenderFrame and
 * AfterFrame then move the animations, draw and present, and apply pending changes. A left press
 * starts a joint grab or a camera and light drag, a right press a background drag, and two
 * program-wide flags keep the buttons apart until a release or a lost capture. The dialog of a
 * numbered capture is updated after each frame.
 */
#include "render/ui/SimFrame.h"

#include <wx/msgdlg.h>

#include "platform/Clock.h"
#include "render/ViewScene.h"
#include "render/ui/CaptureProgress.h"
#include "scene/World.h"

namespace {
// One drag at a time, with either button, for the whole program.
bool gLeftDrag = false;
bool gRightDrag = false;
}  // namespace

CSimFrame::CSimFrame(wxWindow* parent) : CD3DFrame(parent), pacer_(platform::milliseconds()) {
  Bind(wxEVT_LEFT_DOWN, &CSimFrame::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CSimFrame::OnLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &CSimFrame::OnRightDown, this);
  Bind(wxEVT_RIGHT_UP, &CSimFrame::OnRightUp, this);
  Bind(wxEVT_MOTION, &CSimFrame::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSimFrame::OnCaptureLost, this);
  // The size shown in the statistics line follows the view's own size (a maximise, a sash
  // drag), measured once the view has it.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    MeasureClientSize();
    event.Skip();
  });
}

CSimFrame::~CSimFrame() {
  if (captureProgress_) captureProgress_->Destroy();
}

void CSimFrame::SetWorld(TWorld* world) {
  world_ = world;
  scene_.world = world;
}

void CSimFrame::InitialUpdate() {
  if (const char* message = initialise(true)) {
    wxMessageBox(message, "Initialisation error", wxOK | wxICON_WARNING, this);
  }
}

void CSimFrame::TimerTick() {
  if (!loop_.ready() || !loop_.running()) return;
  if (!pacer_.due(platform::milliseconds())) return;
  Frame();
  ShowCaptureProgress();
  if (!scene_.failedCapture.empty()) {
    // Copied before the member is cleared, and again into the lambda, which runs later when
    // failedCapture may already hold another path.
    const std::string path = scene_.failedCapture;
    scene_.failedCapture.clear();
    // Told after the frame, outside the timer's handling.
    CallAfter([this, path] {
      wxMessageBox(wxString::FromUTF8("Failed to write\n" + path), "Screen capture", wxOK, this);
    });
  }
}

void CSimFrame::MeasureClientSize() {
  const wxSize size = GetClientSize();
  loop_.setShownSize(size.x, size.y);
}

void CSimFrame::StartCaptureSequence(const std::string& name, int frames, bool half, int skip) {
  scene_.sequence.start(name, frames, half, skip);
  // A single picture gets no dialog, and a dialog that is already open goes on to show the new
  // sequence.
  if (frames < 2 || captureProgress_) return;
  captureProgress_ = new CCaptureProgress(wxGetTopLevelParent(this), [this] {
    scene_.cancelCaptureSequence();
    // Looked at again right away, so the dialog can close without waiting for the next timer tick.
    ShowCaptureProgress();
  });
  ShowCaptureProgress();
  captureProgress_->Show();
}

void CSimFrame::ShowCaptureProgress() {
  if (!captureProgress_) return;
  if (!scene_.capturing()) {
    // wxWidgets normally puts off deleting a top-level window until pending events are handled,
    // which matters here because this can run from the dialog's own Cancel handler.
    captureProgress_->Destroy();
    captureProgress_ = nullptr;
    return;
  }
  const TCaptureSequence& s = scene_.sequence;
  captureProgress_->ShowProgress(s.written, s.total,
                                 COGLCapture::bmpFileSize(scene_.width, scene_.height, s.half));
}

const char* CSimFrame::InitScene() {
  return scene_.InitScene();
}

const char* CSimFrame::Advance(double seconds) {
  // The sequencer runs a sequence, or moves the figures' own animations, by the time since
  // the last frame.
  if (world_) world_->sequencer.Update(static_cast<uint32_t>(seconds * 1000));
  return nullptr;
}

const char* CSimFrame::RenderFrame() {
  scene_.prepareFrame();
  DrawNow();
  ++framesDrawn_;
  return nullptr;
}

int CSimFrame::AfterFrame() {
  // The light and ambient changes need a current context. While the view cannot draw, their change
  // flags stay set and are served after a later frame.
  if (!makeCurrent()) return 0;
  // scene_.AfterFrame() stands first so that it runs whatever loading.skip says; the other way
  // round, a set skip would keep pending changes from being applied.
  if (scene_.AfterFrame() || scene_.loading.skip) loop_.setLoading(false);
  return 0;
}

void CSimFrame::DrawScene() {
  scene_.DrawScene();
}

int CSimFrame::KeyState(const wxMouseEvent& event) {
  // The bits add up: a left drag with Shift held gives 1 + 4 = 5.
  int keys = 0;
  if (event.LeftIsDown()) keys |= 0x0001;
  if (event.RightIsDown()) keys |= 0x0002;
  if (event.ShiftDown()) keys |= 0x0004;
  if (event.ControlDown()) keys |= 0x0008;
  return keys;
}

bool CSimFrame::RayAt(int x, int y, TPickRay& ray) const {
  if (!world_) return false;
  const wxSize size = GetClientSize();
  return viewRay(world_->cameraMatrix(), size.x, size.y, x, y, ray.origin, ray.direction, ray.right,
                 ray.up);
}

void CSimFrame::OnLeftDown(wxMouseEvent& event) {
  // A left press during a right drag is ignored; OnLeftUp then finds gLeftDrag unset and leaves
  // the mouse with the right drag.
  if (!world_ || gRightDrag) return;
  gLeftDrag = true;
  if (!HasCapture()) CaptureMouse();
  // A press on a figure (Shift keeps the camera's zoom) grabs the joint under it.
  TPickRay ray;
  // Tested from left to right, so press is asked only when it is set and a ray could be built. If
  // any test fails, the drag goes to mouseDrag.
  jointDrag_ = !event.ShiftDown() && grab_.press && RayAt(event.GetX(), event.GetY(), ray) &&
               grab_.press(ray, event.ControlDown());
  dragX_ = event.GetX();
  dragY_ = event.GetY();
  // The first argument is the stage of the drag: 0 for the press here, 2 for a move in OnMotion
  // and 1 for the release in OnLeftUp.
  if (!jointDrag_) world_->mouseDrag(0, KeyState(event), event.GetX(), event.GetY());
}

void CSimFrame::OnMotion(wxMouseEvent& event) {
  if (!gLeftDrag || !world_) return;
  if (!jointDrag_) {
    world_->mouseDrag(2, KeyState(event), event.GetX(), event.GetY());
    return;
  }
  TPickRay ray;
  if (grab_.drag && RayAt(event.GetX(), event.GetY(), ray)) {
    grab_.drag(ray, event.GetX() - dragX_, event.GetY() - dragY_);
  }
  // Updated on each move, so drag receives steps and not the distance from the press: x going 100,
  // 104, 110 gives 4 and then 6.
  dragX_ = event.GetX();
  dragY_ = event.GetY();
}

void CSimFrame::OnLeftUp(wxMouseEvent& event) {
  if (!gLeftDrag) return;
  gLeftDrag = false;
  if (HasCapture()) ReleaseMouse();
  if (jointDrag_) {
    jointDrag_ = false;
    if (grab_.release) grab_.release();
    return;
  }
  if (world_) world_->mouseDrag(1, KeyState(event), event.GetX(), event.GetY());
}

void CSimFrame::OnRightDown(wxMouseEvent& event) {
  if (!world_ || gLeftDrag) return;
  gRightDrag = true;
  if (!HasCapture()) CaptureMouse();
  // OnMotion passes nothing on for right drags, so the background hears only of the press and the
  // release.
  scene_.background.mouse(0, KeyState(event), event.GetX(), event.GetY());
}

void CSimFrame::OnRightUp(wxMouseEvent& event) {
  if (!gRightDrag) return;
  gRightDrag = false;
  if (HasCapture()) ReleaseMouse();
  scene_.background.mouse(1, KeyState(event), event.GetX(), event.GetY());
  Refresh(false);
}

void CSimFrame::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // A button-up event need not follow a lost capture, so the joint is released here and both flags
  // are cleared. A flag left set would block the other button's next press.
  if (jointDrag_ && grab_.release) grab_.release();
  jointDrag_ = false;
  gLeftDrag = false;
  gRightDrag = false;
}
