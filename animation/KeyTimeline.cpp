/*
 * Turns an animation and its companion controls into a list of shapes, and turns mouse points back
 * into changes of both. paint and handle share one percent scale: axisLength gives the time that
 * maps to 100, keyPositions places the keys on it, and handle undoes the same arithmetic to find
 * what was hit. press must come before drag, because it stores Shift and clears the trim drag that
 * later drag calls continue. progress stands apart from paint and remembers the last position, so
 * that it hands out only the strip to repaint.
 */
#include "animation/KeyTimeline.h"

#include <algorithm>
#include <cmath>

#include "animation/Animation.h"

namespace {

using namespace timeline_colour;

TTimelineShape fill(float x0, float y0, float x1, float y1, uint32_t colour) {
  TTimelineShape s;
  s.kind = TTimelineShape::kFill;
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  s.colour = colour;
  return s;
}

// Both ends share one x, so every line is vertical; y0 and y1 pick the band it crosses.
TTimelineShape line(float x, float y0, float y1, uint32_t colour, bool thick) {
  TTimelineShape s;
  s.kind = TTimelineShape::kLine;
  s.x0 = s.x1 = x;
  s.y0 = y0;
  s.y1 = y1;
  s.colour = colour;
  s.thick = thick;
  return s;
}

// The base lies on y 50 and the apex xb on y 0. The corners may run right to left, as they do for
// the mirrored triangle of a bounce.
TTimelineShape triangle(float xa, float xb, float xc, uint32_t colour) {
  TTimelineShape s;
  s.kind = TTimelineShape::kTriangle;
  s.x0 = xa;
  s.y0 = 50;
  s.x1 = xb;
  s.y1 = 0;
  s.x2 = xc;
  s.y2 = 50;
  s.colour = colour;
  return s;
}

}  // namespace

// A null animation gives 0, so code that has passed a mode 0 test may use the pointer without
// testing it again.
int TKeyTimeline::modeOf(const TAnimation* animation) {
  if (!animation) return 0;
  if (animation->kind == TAnimation::kKeyframes) return animation->bounce ? 2 : 1;
  if (animation->kind == TAnimation::kCfp) return 3;
  return 0;
}

// One frame is taken off because the last key sits at span - 1: 30 frames are 990 ms, T is 957,
// and key 29 x 33 = 957 lands on 100. With bounce, 1980 ms gives 1914 and the same key lands on
// 50, the turning point. The floor of 1 keeps the divisions by T valid for empty or very short
// animations.
int TKeyTimeline::axisLength(const TAnimation& animation, int mode) {
  int t = animation.length;
  if (mode == 1) t -= TAnimation::kFrameMs;
  if (mode == 2) t -= 2 * TAnimation::kFrameMs;
  return std::max(t, 1);
}

std::vector<std::pair<float, int>> TKeyTimeline::keyPositions(const TAnimation& animation, int mode,
                                                              const std::vector<int>& keyTimes) {
  const double t = axisLength(animation, mode);
  std::vector<std::pair<float, int>> positions;
  // Items past the first hundred get no position, so they are neither drawn nor found by a click.
  const size_t count = std::min<size_t>(keyTimes.size(), 100);
  for (size_t i = 0; i < count; ++i) {
    const double p = static_cast<double>(keyTimes[i]) * TAnimation::kFrameMs * 100.0 / t;
    positions.emplace_back(static_cast<float>(p), static_cast<int>(i));
  }
  // Sorting loses the list order, which is why each position carries its item number. The stable
  // sort keeps keys at equal positions in list order.
  std::stable_sort(positions.begin(), positions.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return positions;
}

// Later shapes cover earlier ones, so the backgrounds come first and the key lines follow the grey
// triangles.
std::vector<TTimelineShape> TKeyTimeline::paint(const TAnimation* animation,
                                                const TTimelineControls& controls) const {
  std::vector<TTimelineShape> shapes;
  shapes.push_back(fill(0, 0, 100, 100, kWhite));
  if (!animation) return shapes;
  const int mode = modeOf(animation);
  if (mode == 0) {
    shapes.push_back(fill(0, 0, 100, 100, kEmpty));
    TTimelineShape text;
    text.kind = TTimelineShape::kText;
    text.text = "No editable animation";
    text.colour = kBlack;
    shapes.push_back(text);
    return shapes;
  }
  if (mode == 2) shapes.push_back(fill(50, 0, 100, 50, kLightGrey));
  shapes.push_back(line(0, 0, 50, kBlack, true));
  shapes.push_back(line(100, 0, 50, kBlack, true));

  if (mode == 1 || mode == 2) {
    const auto positions = keyPositions(*animation, mode, controls.keyTimes);
    // place is the rank of the selected item among the sorted positions, not its number in the
    // list; it stays -1 when the selection has no position, and then no triangle is drawn.
    int place = -1;
    for (size_t i = 0; i < positions.size(); ++i) {
      if (positions[i].second == controls.selectedItem) place = static_cast<int>(i);
    }
    const int last = static_cast<int>(positions.size()) - 1;
    if (place >= 0) {
      const float previous = place > 0 ? positions[static_cast<size_t>(place - 1)].first : 0.f;
      float next = 100.f;
      if (place < last) {
        next = positions[static_cast<size_t>(place + 1)].first;
      } else if (mode == 2) {
        // The last key of a bounce is followed by the mirror image of the key before it. With keys
        // at 0, 20 and 50 and the last one selected, the triangle runs 20, 50, 80.
        next = 100.f - previous;
      }
      const float at = positions[static_cast<size_t>(place)].first;
      shapes.push_back(triangle(previous, at, next, kGrey));
      // The last key is left out here and in the line loop below, since its triangle already
      // reaches into the mirrored half and its line marks the turn.
      if (mode == 2 && place < last) {
        shapes.push_back(triangle(100 - previous, 100 - at, 100 - next, kGrey));
      }
    }
    for (size_t i = 0; i < positions.size(); ++i) {
      const uint32_t colour = static_cast<int>(i) == place ? kRed : kBlue;
      shapes.push_back(line(positions[i].first, 0, 50, colour, true));
      if (mode == 2 && static_cast<int>(i) != last) {
        shapes.push_back(line(100 - positions[i].first, 0, 50, colour, true));
      }
    }
  } else {
    const float e = static_cast<float>(controls.edit);
    const float p = static_cast<float>(controls.pre);
    const float q = static_cast<float>(controls.post);
    // Pre and Post are shares of the room on each side of Edit: with edit 40, pre 50 and post 50
    // the triangle runs from 20 over 40 to 70.
    shapes.push_back(triangle(e - e * p / 100, e, e + (100 - e) * q / 100, kGrey));
    shapes.push_back(line(e, 0, 50, kRed, true));
  }
  for (int x = 10; x <= 90; x += 10)
    shapes.push_back(line(static_cast<float>(x), 25, 50, kBlack, false));

  shapes.push_back(fill(0, 75, 100, 100, kGreen));
  if (animation->hasTrimLimits()) {
    const float t = static_cast<float>(std::max(axisLength(*animation, mode), 1));
    const float s = 100.f * static_cast<float>(animation->trimStart) / t;
    const float f = 100.f * static_cast<float>(animation->trimEnd) / t;
    // Black covers what lies outside the limits. When the start lies after the end, say 70 and 20,
    // the part between them is covered instead and both ends of the axis stay green.
    if (s <= f) {
      shapes.push_back(fill(0, 75, s, 100, kBlack));
      shapes.push_back(fill(f, 75, 100, 100, kBlack));
    } else {
      shapes.push_back(fill(f, 75, s, 100, kBlack));
    }
  }
  return shapes;
}

// Kinds other than kKeyframes and kCfp return false and leave both out and the remembered position
// alone. A null animation counts as position 0, which yields a white fill over the whole band.
bool TKeyTimeline::progress(const TAnimation* animation, TTimelineShape& out) {
  if (animation && animation->kind != TAnimation::kKeyframes &&
      animation->kind != TAnimation::kCfp) {
    return false;
  }
  const float p = animation ? 100.f * static_cast<float>(animation->currentTime) /
                                  static_cast<float>(std::max(animation->length, 1))
                            : 0.f;
  // Moving forward paints green from 0 up to p; standing still or moving back paints white from p
  // to the right edge, leaving the green to its left as it was.
  if (p > lastProgress_) {
    out = fill(0, 50, p, 75, kGreen);
  } else {
    out = fill(p, 50, 100, 75, kWhite);
  }
  lastProgress_ = p;
  return true;
}

TKeyTimeline::TPointResult TKeyTimeline::press(TAnimation* animation, TTimelineControls& controls,
                                               float x, float y, bool shift) {
  shift_ = shift;
  // With both flags clear, the next point in the trim band chooses which limit to move.
  draggingStart_ = draggingEnd_ = false;
  return handle(animation, controls, x, y, true);
}

TKeyTimeline::TPointResult TKeyTimeline::drag(TAnimation* animation, TTimelineControls& controls,
                                              float x, float y) {
  return handle(animation, controls, x, y, false);
}

TKeyTimeline::TPointResult TKeyTimeline::handle(TAnimation* animation, TTimelineControls& controls,
                                                float x, float y, bool pressed) {
  TPointResult result;
  const int mode = modeOf(animation);
  if (mode == 0) return result;
  x = std::clamp(x, 0.f, 100.f);
  if (y >= 0 && y <= 50) {
    if (mode == 3) {
      if (shift_) {
        // This is the inverse of the triangle in paint: with edit 40, a point at 10 gives pre 75,
        // and 40 - 40 x 75 / 100 is 10 again. The tests on e avoid dividing by zero at either end,
        // and a point exactly on e changes neither slider.
        const float e = static_cast<float>(controls.edit);
        if (x < e && e > 0.0001f) {
          controls.pre = static_cast<int>(std::floor((1 - x / e) * 100));
        } else if (x > e && e < 99.9999f) {
          controls.post = static_cast<int>(std::floor((x - e) / (100 - e) * 100));
        }
      } else {
        controls.edit = static_cast<int>(std::floor(x));
      }
      animation->setEditWindow(controls.edit, controls.pre, controls.post);
      result.slidersChanged = true;
      result.redraw = true;
      return result;
    }
    // Keys are selected by the press alone; dragging across the key band changes no selection.
    if (!pressed) return result;
    // A click on a mirror image is folded back onto its key, so 80 looks for the key nearest 20.
    if (mode == 2 && x > 50) x = 100 - x;
    const auto positions = keyPositions(*animation, mode, controls.keyTimes);
    if (positions.empty()) return result;
    size_t nearest = 0;
    for (size_t i = 1; i < positions.size(); ++i) {
      // The strict comparison keeps the earlier position on a tie.
      if (std::fabs(positions[i].first - x) < std::fabs(positions[nearest].first - x)) {
        nearest = i;
      }
    }
    controls.selectedItem = positions[nearest].second;
    animation->selectKeyAt(controls.keyTimes[static_cast<size_t>(controls.selectedItem)]);
    result.selectItem = controls.selectedItem;
    result.redraw = true;
    return result;
  }
  if (y >= 75 && y <= 100) {
    if (shift_) {
      draggingStart_ = draggingEnd_ = false;
      animation->trimStart = animation->trimEnd = -1;
      result.redraw = true;
      return result;
    }
    // The length must match axisLength, or the limits would be drawn away from the mouse.
    int t = animation->length;
    if (mode == 1) t -= TAnimation::kFrameMs;
    if (mode == 2) t -= 2 * TAnimation::kFrameMs;
    t = std::max(t, 1);
    if (!draggingStart_ && !draggingEnd_) {
      // Limits that are not set start as the full axis, so the first press moves one end of it.
      if (!animation->hasTrimLimits()) animation->setTrimLimits(0, t);
      const float s = 100.f * static_cast<float>(animation->trimStart) / static_cast<float>(t);
      const float f = 100.f * static_cast<float>(animation->trimEnd) / static_cast<float>(t);
      // The choice holds until the next press, so a limit dragged past the other one keeps moving.
      // On a tie the end limit is taken.
      if (std::fabs(x - s) < std::fabs(x - f)) {
        draggingStart_ = true;
      } else {
        draggingEnd_ = true;
      }
    }
    const int at = static_cast<int>(std::floor(static_cast<double>(t) * x / 100.0));
    if (draggingStart_) animation->trimStart = at;
    if (draggingEnd_) animation->trimEnd = at;
    result.redraw = true;
  }
  return result;
}
