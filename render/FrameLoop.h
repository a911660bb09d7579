// The frame loop of the OpenGL view: elapsed-time bookkeeping, the order of the steps of one
// frame, the frame-rate statistics and the status text shown in the main window's title.
#pragma once

#include <cstdint>
#include <string>

// The steps one frame runs, in order. A non-null result of Advance or RenderFrame is an error
// that ends that frame (the next one tries again).
class TFrameSteps {
 public:
  virtual ~TFrameSteps() = default;
  virtual const char* Advance(double seconds) = 0;
  virtual const char* RenderFrame() = 0;
  virtual int AfterFrame() = 0;
};

class TFrameLoop {
 public:
  using Clock = uint32_t (*)();

  explicit TFrameLoop(Clock clock) : clock_(clock) {}

  // Marks the loop not ready; then sets the start time and makes it ready and running.
  void start();
  void stop() { ready_ = false; }

  // One turn: elapsed time since the start, Advance, RenderFrame, statistics, AfterFrame.
  void frame(TFrameSteps& steps);

  bool ready() const { return ready_; }
  bool running() const { return running_; }
  void setRunning(bool running) { running_ = running; }
  bool statistics() const { return statistics_; }
  void setStatistics(bool on) { statistics_ = on; }
  bool loading() const { return loading_; }
  void setLoading(bool on) { loading_ = on; }
  // The size shown in the statistics line.
  void setShownSize(int width, int height) { width_ = width, height_ = height; }

  // "%7.02f fps [%dx%d]  Free %dms" with statistics on, "Loading Please wait" while loading,
  // else empty; at most 101 characters.
  const std::string& statusText() const { return status_; }
  void setStatusText(const std::string& text) { status_ = text.substr(0, kMaxStatus); }
  double frameRate() const { return frameRate_; }
  int freeMilliseconds() const { return free_; }

  static constexpr size_t kMaxStatus = 101;

 private:
  void updateStatistics(uint32_t now);

  Clock clock_;
  bool ready_ = false;
  bool running_ = false;
  bool statistics_ = false;
  bool loading_ = true;
  uint32_t startTime_ = 0;
  uint32_t frameEnd_ = 0;
  uint32_t idle_ = 0;
  uint32_t lastUpdate_ = 0;
  int frames_ = 0;
  double frameRate_ = 0;
  int free_ = 0;
  int width_ = 0, height_ = 0;
  std::string status_;
};

// The view draws a frame on a timer tick only when more than 32 ms have passed since the
// last one, so at most one frame every 33 ms.
class TFramePacer {
 public:
  explicit TFramePacer(uint32_t now) : last_(now) {}
  // True (and the frame time taken) when a frame is due at now.
  bool due(uint32_t now) {
    if (static_cast<uint32_t>(now - last_) <= kMinimumGap) return false;
    last_ = now;
    return true;
  }
  static constexpr uint32_t kMinimumGap = 32;

 private:
  uint32_t last_;
};
