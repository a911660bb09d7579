// The keyframe timeline without a window: what it draws for an animation and what a click or
// a drag on it does. Coordinates are percent of the control's width (x) and height (y).
//
// Bands (y): keys 0-50 (grid ticks 25-50), playback 50-75, trim 75-100. Time axis:
// x = 100 x time / T (times in ms), T being the length less 33 for keyframes, less 66 with
// bounce (the keys then fill 0-50 and their mirror images 50-100), the length for CFP frames;
// T is at least 1.
//
// Modes: 0 nothing editable, 1 keyframes, 2 keyframes with bounce, 3 CFP frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TAnimation;

// The companion controls the timeline reads and sets: the key time list (key times in
// frames, as the combo box lists them) and the Pre, Edit and Post sliders (0..100).
struct TTimelineControls {
  std::vector<int> keyTimes;
  int selectedItem = -1;
  int pre = 50, edit = 50, post = 50;
};

// One thing to draw: a filled rectangle, a triangle, a one-pixel vertical line or a text
// centred in the control. Colours are COLORREF (0x00BBGGRR).
struct TTimelineShape {
  enum TKind { kFill, kTriangle, kLine, kText };
  TKind kind = kFill;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t colour = 0;
  bool thick = false;  // a line two pixels wide, the second further in
  std::string text;
};

namespace timeline_colour {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGrey = 0x7A7A7A;
constexpr uint32_t kLightGrey = 0xDEDEDE;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kEmpty = 236u | (233u << 8) | (216u << 16);
}  // namespace timeline_colour

class TKeyTimeline {
 public:
  static int modeOf(const TAnimation* animation);
  // The axis length T in ms.
  static int axisLength(const TAnimation& animation, int mode);
  // The key positions (percent) sorted ascending, each with its item of the key time list.
  static std::vector<std::pair<float, int>> keyPositions(const TAnimation& animation, int mode,
                                                         const std::vector<int>& keyTimes);

  // Everything a paint draws, in order.
  std::vector<TTimelineShape> paint(const TAnimation* animation,
                                    const TTimelineControls& controls) const;
  // The playback position: false when nothing is drawn (CFP frames); otherwise the fill.
  bool progress(const TAnimation* animation, TTimelineShape& fill);

  // What a point did.
  struct TPointResult {
    int selectItem = -1;          // the key time list item to select
    bool slidersChanged = false;  // Pre, Edit or Post changed
    bool redraw = false;
  };
  // The left button went down at (x, y); Shift held or not.
  TPointResult press(TAnimation* animation, TTimelineControls& controls, float x, float y,
                     bool shift);
  // The mouse moved with the button held: the flags of the press.
  TPointResult drag(TAnimation* animation, TTimelineControls& controls, float x, float y);

  float lastProgress() const { return lastProgress_; }

 private:
  TPointResult handle(TAnimation* animation, TTimelineControls& controls, float x, float y,
                      bool pressed);

  float lastProgress_ = 0;
  bool shift_ = false;
  bool draggingStart_ = false, draggingEnd_ = false;
};
