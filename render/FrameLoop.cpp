/*
 * Turns clock readings into the seconds handed to a frame's steps, and into a rate and idle time
 * averaged over windows of just over a second.
 */
#include "render/FrameLoop.h"

#include <cstdio>

void TFrameLoop::start() {
  ready_ = false;
  startTime_ = clock_();
  frameEnd_ = startTime_;
  lastUpdate_ = startTime_;
  running_ = true;
  ready_ = true;
}

void TFrameLoop::frame(TFrameSteps& steps) {
  const uint32_t now = clock_();
  // Unsigned subtraction stays right when the millisecond clock wraps past zero.
  const uint32_t elapsed = now - startTime_;
  idle_ += now - frameEnd_;
  if (steps.Advance(elapsed * 0.001)) return;
  if (steps.RenderFrame()) return;
  updateStatistics(now);
  frameEnd_ = clock_();
  steps.AfterFrame();
}

void TFrameLoop::updateStatistics(uint32_t now) {
  ++frames_;
  const double seconds = static_cast<uint32_t>(now - lastUpdate_) * 0.001;
  // 61 frames in 1016 ms with 305 ms idle give 60.04 fps and 5 ms free.
  if (seconds > 1.0) {
    frameRate_ = frames_ / seconds;
    free_ = static_cast<int>(idle_ / static_cast<uint32_t>(frames_));
    idle_ = 0;
    frames_ = 0;
    lastUpdate_ = now;
  }
  if (statistics_) {
    char line[160];
    std::snprintf(line, sizeof line, "%7.02f fps [%dx%d]  Free %dms", frameRate_, width_, height_,
                  free_);
    setStatusText(line);
  } else if (loading_) {
    setStatusText("Loading Please wait");
  } else {
    status_.clear();
  }
}
