// The keyframe timeline's drawing and clicks, on animations built in memory.
#include "animation/KeyTimeline.h"

#include <gtest/gtest.h>

#include "animation/Animation.h"

namespace {

constexpr int kMs = TAnimation::kFrameMs;

TPose restLike() {
  TPose pose;
  pose.setBoneCount(4);
  return pose;
}

// A keyframe animation with keys at the times (frames) and the length in frames.
void keys(TAnimation& a, const std::vector<int>& times, int lengthFrames, bool bounce) {
  a.kind = TAnimation::kKeyframes;
  ASSERT_TRUE(a.reset(static_cast<int>(times.size())));
  for (size_t k = 0; k < times.size(); ++k) {
    *a.frame(static_cast<int>(k)) = restLike();
    a.frame(static_cast<int>(k))->owner[0] = times[k];
  }
  a.length = lengthFrames * kMs;
  a.bounce = bounce;
}

std::vector<float> positionsOf(const TAnimation& a, const std::vector<int>& times) {
  std::vector<float> p;
  for (const auto& [x, item] : TKeyTimeline::keyPositions(a, TKeyTimeline::modeOf(&a), times)) {
    p.push_back(x);
  }
  return p;
}

TEST(KeyTimeline, KeyPositionsAndModes) {
  TAnimation a;
  keys(a, {0, 15, 30}, 31, false);
  EXPECT_EQ(TKeyTimeline::modeOf(&a), 1);
  EXPECT_EQ(positionsOf(a, {0, 15, 30}), (std::vector<float>{0, 50, 100}));
  // The combo box's order does not matter: positions are sorted, items kept.
  const auto sorted = TKeyTimeline::keyPositions(a, 1, {30, 0, 15});
  EXPECT_EQ(sorted[0].second, 1);
  EXPECT_EQ(sorted[2].second, 0);
  a.bounce = true;
  a.length = 62 * kMs;  // keys fill the first half
  EXPECT_EQ(TKeyTimeline::modeOf(&a), 2);
  EXPECT_EQ(positionsOf(a, {0, 15, 30}), (std::vector<float>{0, 25, 50}));

  TAnimation still;
  still.kind = TAnimation::kStaticPose;
  EXPECT_EQ(TKeyTimeline::modeOf(&still), 0);
  TKeyTimeline timeline;
  const auto shapes = timeline.paint(&still, {});
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[1].colour, timeline_colour::kEmpty);
  EXPECT_EQ(shapes[2].text, "No editable animation");
  EXPECT_EQ(timeline.paint(nullptr, {}).size(), 1u);  // white only
}

TEST(KeyTimeline, ClicksInTheKeyBandSelectTheNearestKey) {
  TAnimation a;
  keys(a, {0, 15, 30}, 31, false);
  TKeyTimeline timeline;
  TTimelineControls controls;
  controls.keyTimes = {0, 15, 30};
  EXPECT_EQ(timeline.press(&a, controls, 60, 20, false).selectItem, 1);
  EXPECT_EQ(a.selectedTime, 15);
  EXPECT_EQ(timeline.press(&a, controls, 80, 20, false).selectItem, 2);
  // A drag in the key band selects nothing.
  EXPECT_EQ(timeline.drag(&a, controls, 0, 20).selectItem, -1);
  // The selected key is red, the others blue, with the reach triangle from 50 to 100.
  const auto shapes = timeline.paint(&a, controls);
  int red = 0, blue = 0;
  for (const TTimelineShape& s : shapes) {
    if (s.kind == TTimelineShape::kLine && s.y0 == 0) {
      red += s.colour == timeline_colour::kRed;
      blue += s.colour == timeline_colour::kBlue;
    }
    if (s.kind == TTimelineShape::kTriangle) {
      EXPECT_FLOAT_EQ(s.x0, 50);
      EXPECT_FLOAT_EQ(s.x1, 100);
      EXPECT_FLOAT_EQ(s.x2, 100);
    }
  }
  EXPECT_EQ(red, 1);
  EXPECT_EQ(blue, 2);

  // With bounce a click at 80 percent is mirrored to 20: the key at 25 percent.
  keys(a, {0, 15, 30}, 62, true);
  controls.selectedItem = -1;
  EXPECT_EQ(timeline.press(&a, controls, 80, 10, false).selectItem, 1);
}

TEST(KeyTimeline, TrimBandSetsMovesAndClearsTheLimits) {
  TAnimation a;
  keys(a, {0, 15, 30}, 31, false);
  TKeyTimeline timeline;
  TTimelineControls controls;
  controls.keyTimes = {0, 15, 30};
  const int t = 30 * kMs;
  // Without limits the full range comes first; the start is nearer to 10 percent.
  timeline.press(&a, controls, 10, 90, false);
  EXPECT_EQ(a.trimStart, t / 10);
  EXPECT_EQ(a.trimEnd, t);
  // The drag keeps moving the start, even past the end.
  timeline.drag(&a, controls, 95, 90);
  EXPECT_EQ(a.trimStart, t * 95 / 100);
  EXPECT_EQ(a.trimEnd, t);
  // A new press takes the nearer limit again: 99 is nearer to the end (100) than the start.
  timeline.press(&a, controls, 99, 90, false);
  EXPECT_EQ(a.trimEnd, t * 99 / 100);
  timeline.drag(&a, controls, 20, 90);
  EXPECT_EQ(a.trimEnd, t * 20 / 100);
  // Start past the end: the band is black between them.
  int black = 0;
  for (const TTimelineShape& s : timeline.paint(&a, controls)) {
    black += s.kind == TTimelineShape::kFill && s.y0 == 75 && s.colour == timeline_colour::kBlack;
  }
  EXPECT_EQ(black, 1);
  // Shift-click clears them, and trimming then has nothing to work on.
  timeline.press(&a, controls, 50, 90, true);
  EXPECT_FALSE(a.hasTrimLimits());
  TAnimation cfp;
  cfp.kind = TAnimation::kCfp;
  ASSERT_TRUE(cfp.reset(10));
  cfp.length = 10 * kMs;
  timeline.press(&cfp, controls, 50, 90, true);
  EXPECT_STREQ(cfp.trim(), "No trim limits set");
}

TEST(KeyTimeline, CfpEditWindowFromTheKeyBand) {
  TAnimation cfp;
  cfp.kind = TAnimation::kCfp;
  ASSERT_TRUE(cfp.reset(10));
  for (int f = 0; f < 10; ++f) *cfp.frame(f) = restLike();
  cfp.length = 10 * kMs;
  TKeyTimeline timeline;
  TTimelineControls controls;
  EXPECT_TRUE(timeline.press(&cfp, controls, 40.7f, 10, false).slidersChanged);
  EXPECT_EQ(controls.edit, 40);
  // Shift left of the edit point sets Pre, right of it Post.
  timeline.press(&cfp, controls, 10, 10, true);
  EXPECT_EQ(controls.pre, 75);
  timeline.press(&cfp, controls, 70, 10, true);
  EXPECT_EQ(controls.post, 50);
  EXPECT_EQ(controls.edit, 40);
  // Playback progress: green up to the position, white after a wrap.
  TTimelineShape fill;
  TAnimation k;
  keys(k, {0, 30}, 31, false);
  k.currentTime = k.length / 2;
  ASSERT_TRUE(timeline.progress(&k, fill));
  EXPECT_EQ(fill.colour, timeline_colour::kGreen);
  k.currentTime = 0;  // wrapped
  ASSERT_TRUE(timeline.progress(&k, fill));
  EXPECT_EQ(fill.colour, timeline_colour::kWhite);
}

}  // namespace
