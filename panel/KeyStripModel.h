// The timeline strip under the 3D view, without a window: the current figure's animation along
// the strip's width (frame numbers, key marks, the current frame), and what a press and a drag
// on it do. A press on a key mark takes the key: dragging it moves the key in time, keeping the
// rules every key obeys (key 0 stays at frame 0, times rise with the key index so no two keys
// share a frame, the last key ends the animation and moves only with bounce, which then
// changes the length); the whole drag is one undo step. A press elsewhere moves the current
// frame, and so does a drag from there.
//
// The strip shows what the control panel's timeline shows: the animation of the panel's
// selected figure, whose key time list it refills after a key has moved.
#pragma once

#include <string>
#include <vector>

class TAnimation;
class TControlPanelModel;

// A frame number's tick on the axis; labelled ones carry the number.
struct TStripTick {
  int x = 0;
  int frame = 0;
  bool labelled = false;
};

// A key's mark; a mirrored one is where the backward half of a bounce passes the key again.
struct TStripKey {
  int x = 0;
  int key = 0;
  int frame = 0;
  bool selected = false;
  bool mirrored = false;
};

struct TStripView {
  bool hasAxis = false;  // an animation of at least one frame
  int frames = 0;        // frames along the axis (frame 0 at the left end)
  int playhead = -1;     // x of the current frame; -1 without an axis
  std::vector<TStripTick> ticks;
  std::vector<TStripKey> keys;
  // "Frame 8 of 30  0.26 s", or "No animation".
  std::string readout;
};

class TKeyStrip {
 public:
  // Frame 0 and the last frame stand this far in from the strip's ends, so their marks show.
  static constexpr int kMargin = 12;
  // A press this near a key mark (in pixels) takes the key.
  static constexpr int kGrab = 6;

  explicit TKeyStrip(TControlPanelModel& panel) : panel_(panel) {}

  // What the strip shows at that width; labelWidth is the room one frame number needs (its
  // widest text and a gap), from which the step between labelled ticks is chosen.
  TStripView view(int width, int labelWidth) const;

  // What an input changed.
  enum TChange { kNothing = 0, kTime = 1, kKeys = 2 };
  int press(int x, int width);
  int drag(int x, int width);
  // The end of a press: after a key moved, the key time list is refilled with the moved key
  // chosen in it.
  int release();
  bool draggingKey() const { return key_ > 0; }

  // The frames the key may move to (lo..hi), the axis having that many frames; false when it
  // stays where it is (key 0, the last key without bounce, a key with no room).
  static bool keyRange(const TAnimation& animation, int key, int axisFrames, int& lo, int& hi);
  // The frames along the axis: the animation's length in frames.
  static int axisFrames(const TAnimation& animation);
  static int xOf(int frame, int frames, int width);
  static int frameAt(int x, int frames, int width);

  // The play speed code (0 to 5) the play/pause button chooses at that speed: single step (5)
  // to pause, while playing; otherwise the speed played at before the pause (0, normal, at
  // first).
  static constexpr int kPaused = 5;
  int playSpeed(int speed);

 private:
  TAnimation* animation() const;
  int frames(const TAnimation& animation) const;

  TControlPanelModel& panel_;
  int key_ = -1;            // the key being dragged, -1 for none
  bool scrubbing_ = false;  // the press moves the current frame
  bool recorded_ = false;   // the drag has made its undo record
  bool moved_ = false;
  int dragFrames_ = 0;  // the axis stays as it was at the press while a key moves
  int pausedSpeed_ = 0;
};
