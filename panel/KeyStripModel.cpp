/*
 * Turns the selected figure's animation into a strip of ticks, key marks and a playhead, and turns
 * pointer moves on that strip into a new time or a moved key. A press takes a key mark or starts
 * scrubbing, drag continues what the press began, and release ends it. The animation is looked up
 * again at each call, while the grabbed key, the axis length and the undo mark carry over from one
 * call to the next.
 */
#include "panel/KeyStripModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "animation/Animation.h"
#include "panel/ControlPanelModel.h"
#include "scene/Figure.h"

namespace {

constexpr int kMs = TAnimation::kFrameMs;

// A key's time is a frame number held in the pose's first owner element; callers multiply it by
// kMs for milliseconds. A missing pose counts as frame 0.
int keyTime(const TAnimation& a, int key) {
  const TPose* pose = a.frame(key);
  return pose ? pose->owner[0] : 0;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... frames that is at least that many pixels wide.
int stepFor(double pixelsPerFrame, int pixels) {
  for (int step = 1;; step *= 10) {
    for (int s : {step, 2 * step, 5 * step}) {
      // At 3.5 pixels per frame and 40 wanted, 10 frames give 35 and 20 give 70, so 20 is
      // returned. The cap ends the loop when the scale is tiny.
      if (s * pixelsPerFrame >= pixels || s >= 1000000) return s;
    }
  }
}

}  // namespace

int TKeyStrip::axisFrames(const TAnimation& a) {
  if (a.kind < TAnimation::kKeyframes) return 0;
  return std::max(a.length / kMs, 0);
}

int TKeyStrip::xOf(int frame, int frames, int width) {
  const int inner = std::max(width - 2 * kMargin, 1);
  if (frames <= 1) return kMargin;
  // Adding half the divisor rounds to the nearest pixel: with 100 inner pixels and 4 frames, frame
  // 2 lies (400 + 3) / 6 = 67 pixels past the margin.
  return kMargin + static_cast<int>((static_cast<long long>(inner) * frame * 2 + (frames - 1)) /
                                    (2LL * (frames - 1)));
}

int TKeyStrip::frameAt(int x, int frames, int width) {
  if (frames <= 1) return 0;
  const int inner = std::max(width - 2 * kMargin, 1);
  // The inverse of xOf, rounded to the nearest frame: on the same axis, 33 pixels past the margin
  // give 298 / 200 = 1.
  const long long scaled = static_cast<long long>(x - kMargin) * (frames - 1) * 2 + inner;
  const int frame = static_cast<int>(scaled >= 0 ? scaled / (2LL * inner) : -1);
  return std::clamp(frame, 0, frames - 1);
}

bool TKeyStrip::keyRange(const TAnimation& a, int key, int axis, int& lo, int& hi) {
  if (a.kind != TAnimation::kKeyframes || key < 1 || key >= a.frameCount) return false;
  // The range lies strictly between the neighbours, so a move keeps the key order and a drag's key
  // index stays valid. Keys at 0, 10 and 20 let the middle one go from 1 to 19.
  lo = keyTime(a, key - 1) + 1;
  if (key == a.frameCount - 1) {
    // The last key ends the animation: it moves only with bounce, the length following it,
    // and no further than the axis shows.
    if (!a.bounce) return false;
    hi = std::min(axis - 1, TAnimation::kMaxFrames / 2 - 1);
  } else {
    hi = keyTime(a, key + 1) - 1;
  }
  return lo <= hi;
}

TAnimation* TKeyStrip::animation() const {
  TFigure* figure = panel_.selectedFigure();
  return figure ? &figure->animation : nullptr;
}

int TKeyStrip::frames(const TAnimation& a) const {
  // A key drag keeps the axis length of the press; otherwise moving the last key of a bounce would
  // rescale the strip under the pointer.
  return key_ > 0 ? dragFrames_ : axisFrames(a);
}

TStripView TKeyStrip::view(int width, int labelWidth) const {
  TStripView v;
  const TAnimation* a = animation();
  v.frames = a ? frames(*a) : 0;
  if (!a || v.frames < 1) {
    v.readout = "No animation";
    return v;
  }
  v.hasAxis = true;
  const int n = v.frames;
  const double perFrame = n > 1 ? static_cast<double>(std::max(width - 2 * kMargin, 1)) / (n - 1)
                                : static_cast<double>(width);
  const int labelStep = stepFor(perFrame, std::max(labelWidth, 1));
  // Ticks at least 4 pixels apart, a whole number of them between two labels.
  int tickStep = stepFor(perFrame, 4);
  // At 2 pixels per frame and 10-pixel labels, ticks would fall every 2 frames and labels every 5,
  // leaving frame 5 without a tick; the ticks then go to every 5.
  if (labelStep % tickStep != 0) tickStep = labelStep;
  for (int f = 0; f < n; f += tickStep)
    v.ticks.push_back({xOf(f, n, width), f, f % labelStep == 0});
  const int current = a->currentTime / kMs;
  v.playhead = xOf(std::clamp(current, 0, n - 1), n, width);
  char text[96];
  std::snprintf(text, sizeof text, "Frame %d of %d  %.2f s", current, a->length / kMs,
                a->currentTime / 1000.0);
  v.readout = text;
  if (a->kind != TAnimation::kKeyframes) return v;
  const int playing = a->length / kMs;
  for (int k = 0; k < a->frameCount; ++k) {
    const int t = keyTime(*a, k);
    const bool selected = k == a->selectedKey;
    if (t < n) v.keys.push_back({xOf(t, n, width), k, t, selected, false});
    // The backward half of a bounce shows the key again at the mirrored frame.
    const int mirror = playing - t;
    // With 20 frames playing, a key at 6 shows again at 14, while a key at the turn, 10, is its
    // own mirror and is drawn once.
    if (a->bounce && k > 0 && mirror > t && mirror < n) {
      v.keys.push_back({xOf(mirror, n, width), k, mirror, selected, true});
    }
  }
  return v;
}

int TKeyStrip::press(int x, int width) {
  key_ = -1;
  scrubbing_ = false;
  recorded_ = moved_ = false;
  TAnimation* a = animation();
  const int n = a ? axisFrames(*a) : 0;
  if (n < 1) return kNothing;
  if (a->kind == TAnimation::kKeyframes) {
    // The nearest key mark within reach (not a mirrored one) takes the press.
    int best = -1, distance = kGrab + 1;
    for (int k = 0; k < a->frameCount; ++k) {
      const int d = std::abs(xOf(keyTime(*a, k), n, width) - x);
      if (d < distance) best = k, distance = d;
    }
    if (best >= 0) {
      const int t = keyTime(*a, best);
      a->currentTime = t * kMs;
      panel_.ChooseKeyTime(panel_.keyTimes.find(t));
      a->selectKeyAt(t);
      int lo = 0, hi = 0;
      // A key that cannot move is still selected, but key_ stays -1, so a later drag does nothing.
      if (keyRange(*a, best, n, lo, hi)) {
        key_ = best;
        dragFrames_ = n;
      }
      return kTime;
    }
  }
  scrubbing_ = true;
  a->currentTime = frameAt(x, n, width) * kMs;
  return kTime;
}

int TKeyStrip::drag(int x, int width) {
  TAnimation* a = animation();
  if (!a) return kNothing;
  if (key_ > 0) {
    int lo = 0, hi = 0;
    if (!keyRange(*a, key_, dragFrames_, lo, hi)) return kNothing;
    const int from = keyTime(*a, key_);
    const int to = std::clamp(frameAt(x, dragFrames_, width), lo, hi);
    if (to == from) return kNothing;
    // The state before the drag's first move is what Undo brings back.
    if (!recorded_) {
      if (TFigure* figure = panel_.selectedFigure()) figure->SaveKeyTimesUndoState();
      recorded_ = true;
    }
    if (!a->moveKey(from, to)) return kNothing;
    moved_ = true;
    a->currentTime = to * kMs;
    a->selectKeyAt(to);
    return kKeys | kTime;
  }
  if (!scrubbing_) return kNothing;
  const int n = axisFrames(*a);
  if (n < 1) return kNothing;
  const int time = frameAt(x, n, width) * kMs;
  if (time == a->currentTime) return kNothing;
  a->currentTime = time;
  return kTime;
}

int TKeyStrip::release() {
  const bool moved = key_ > 0 && moved_;
  TAnimation* a = animation();
  if (moved && a) {
    // Refilling the list applies its first entry, so the moved key's frame is read beforehand and
    // chosen again afterwards.
    const int t = keyTime(*a, key_);
    panel_.FillAnimationTimes();
    panel_.ChooseKeyTime(panel_.keyTimes.find(t));
    a->selectKeyAt(t);
    a->currentTime = t * kMs;
  }
  key_ = -1;
  scrubbing_ = false;
  recorded_ = moved_ = false;
  return moved ? kKeys : kNothing;
}

int TKeyStrip::playSpeed(int speed) {
  // Pausing remembers the speed, and the next call made with kPaused gives it back.
  if (speed == kPaused) return pausedSpeed_;
  pausedSpeed_ = speed;
  return kPaused;
}
