// The timeline strip's model on the demo game folder: a key dragged along the strip keeps the
// keys' rules, the drag is one undo step, the key time list follows, and what the strip shows.
#include "panel/KeyStripModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DemoGame.h"
#include "PanelWorld.h"
#include "animation/Animation.h"
#include "scene/Figure.h"
#include "scene/World.h"

namespace {

constexpr int kMs = TAnimation::kFrameMs;
// Frame f stands at x = 12 + 10 f on a strip this wide for 30 frames.
constexpr int kWidth = 2 * TKeyStrip::kMargin + 29 * 10;
int xOf(int frame) {
  return TKeyStrip::kMargin + 10 * frame;
}

class KeyStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    startPanelWorld(game_, world_, panel_);
    if (HasFatalFailure()) return;
    figure_ = panel_.selectedFigure();
    ASSERT_TRUE(figure_);
  }

  // A keyframe animation of the selected figure: keys at the times, the length in frames.
  void keys(const std::vector<int>& times, int frames, bool bounce) {
    TAnimation& a = figure_->animation;
    a.kind = TAnimation::kKeyframes;
    ASSERT_TRUE(a.reset(static_cast<int>(times.size())));
    for (size_t k = 0; k < times.size(); ++k) {
      world_->skeletons.restPose(figure_->skeleton, *a.frame(static_cast<int>(k)));
      a.frame(static_cast<int>(k))->owner[0] = times[k];
    }
    a.length = frames * kMs;
    a.bounce = bounce;
    figure_->ClearUndo();
    panel_.FillAnimationTimes();
  }

  std::vector<int> times() const {
    std::vector<int> t;
    for (int k = 0; k < figure_->animation.frameCount; ++k) {
      t.push_back(figure_->animation.frame(k)->owner[0]);
    }
    return t;
  }
  std::vector<int> listed() const {
    std::vector<int> t;
    for (const TListItem& item : panel_.keyTimes.items) t.push_back(item.data);
    return t;
  }

  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
  TControlPanelModel panel_;
  TFigure* figure_ = nullptr;
};

TEST_F(KeyStrip, ADraggedKeyKeepsTheRulesAndOneUndoPutsItBack) {
  const struct {
    int from;               // the key's frame, where the press is
    std::vector<int> path;  // the frames the drag passes
    std::vector<int> after;
  } cases[] = {
      {10, {8, 7, 5}, {0, 5, 20, 29}},
      {10, {15, 25}, {0, 19, 20, 29}},  // not onto or past the next key
      {10, {3, 0}, {0, 1, 20, 29}},     // nor onto key 0
      {20, {20}, {0, 10, 20, 29}},      // no move, no undo step
      {29, {25}, {0, 10, 20, 29}},      // the last key ends the animation
      {0, {4}, {0, 10, 20, 29}},        // key 0 stays at frame 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    keys({0, 10, 20, 29}, 30, false);
    TKeyStrip strip(panel_);
    // A press a little beside the mark takes the key.
    EXPECT_EQ(strip.press(xOf(c.from) + 3, kWidth), TKeyStrip::kTime);
    for (int frame : c.path) strip.drag(xOf(frame) + 2, kWidth);
    const bool moved = c.after != std::vector<int>{0, 10, 20, 29};
    EXPECT_EQ(strip.release(), moved ? TKeyStrip::kKeys : TKeyStrip::kNothing);
    EXPECT_EQ(times(), c.after);
    EXPECT_EQ(listed(), c.after);
    EXPECT_EQ(figure_->canUndo(), moved);
    if (!moved) continue;
    // The moved key is the chosen one, shown at its new frame.
    const int at = c.after[1];
    EXPECT_EQ(panel_.keyTimes.selection, 1);
    EXPECT_EQ(figure_->animation.selectedKey, 1);
    EXPECT_EQ(figure_->animation.currentTime, at * kMs);
    EXPECT_FALSE(figure_->animation.unchanged);
    panel_.Undo();
    EXPECT_EQ(times(), (std::vector<int>{0, 10, 20, 29}));
    EXPECT_EQ(listed(), (std::vector<int>{0, 10, 20, 29}));
    EXPECT_FALSE(figure_->canUndo());
  }
}

TEST_F(KeyStrip, WithBounceTheLastKeyMovesAndTheLengthFollows) {
  // Keys at 0 and 14 played forward and back: 30 frames, key 1 again at frame 16.
  keys({0, 5, 14}, 30, true);
  TKeyStrip strip(panel_);
  const TStripView before = strip.view(kWidth, 30);
  std::vector<int> mirrored;
  for (const TStripKey& k : before.keys) {
    if (k.mirrored) mirrored.push_back(k.frame);
  }
  EXPECT_EQ(mirrored, (std::vector<int>{25, 16}));
  strip.press(xOf(14), kWidth);
  strip.drag(xOf(12), kWidth);
  strip.drag(xOf(9), kWidth);
  // While the key moves the axis keeps its frames.
  EXPECT_EQ(strip.view(kWidth, 30).frames, 30);
  strip.release();
  EXPECT_EQ(times(), (std::vector<int>{0, 5, 9}));
  EXPECT_EQ(figure_->animation.length, 20 * kMs);
  EXPECT_EQ(strip.view(kWidth, 30).frames, 20);
  panel_.Undo();
  EXPECT_EQ(times(), (std::vector<int>{0, 5, 14}));
  EXPECT_EQ(figure_->animation.length, 30 * kMs);
}

TEST_F(KeyStrip, TheStripShowsFramesKeysAndTheCurrentFrameAndAPressMovesIt) {
  keys({0, 10, 20, 29}, 30, false);
  TKeyStrip strip(panel_);
  // A press away from the keys moves the current frame, and a drag from there too.
  EXPECT_EQ(strip.press(xOf(7), kWidth), TKeyStrip::kTime);
  EXPECT_EQ(strip.drag(xOf(8), kWidth), TKeyStrip::kTime);
  EXPECT_EQ(strip.release(), TKeyStrip::kNothing);
  EXPECT_EQ(figure_->animation.currentTime, 8 * kMs);
  EXPECT_EQ(times(), (std::vector<int>{0, 10, 20, 29}));

  // Labels 30 pixels apart take every fifth frame (frames are 10 pixels apart), ticks every
  // one; 60 pixels every tenth.
  const auto labelled = [&](int labelWidth) {
    std::vector<int> frames;
    for (const TStripTick& t : strip.view(kWidth, labelWidth).ticks) {
      if (t.labelled) frames.push_back(t.frame);
    }
    return frames;
  };
  EXPECT_EQ(labelled(30), (std::vector<int>{0, 5, 10, 15, 20, 25}));
  EXPECT_EQ(labelled(60), (std::vector<int>{0, 10, 20}));
  const TStripView v = strip.view(kWidth, 30);
  EXPECT_EQ(v.ticks.size(), 30u);
  EXPECT_EQ(v.playhead, xOf(8));
  EXPECT_EQ(v.readout, "Frame 8 of 30  0.26 s");
  ASSERT_EQ(v.keys.size(), 4u);
  EXPECT_EQ(v.keys[3].x, xOf(29));
  EXPECT_TRUE(v.keys[0].selected);

  // Without an animation of frames there is no axis.
  figure_->animation.kind = TAnimation::kStaticPose;
  EXPECT_FALSE(strip.view(kWidth, 30).hasAxis);
  EXPECT_EQ(strip.view(kWidth, 30).readout, "No animation");
  EXPECT_EQ(strip.press(xOf(8), kWidth), TKeyStrip::kNothing);
}

TEST(KeyStripPlay, PauseIsSingleStepAndPlayGoesBackToTheSpeedBefore) {
  TControlPanelModel panel;
  TKeyStrip strip(panel);
  EXPECT_EQ(strip.playSpeed(0), TKeyStrip::kPaused);
  EXPECT_EQ(strip.playSpeed(TKeyStrip::kPaused), 0);
  EXPECT_EQ(strip.playSpeed(3), TKeyStrip::kPaused);  // "Half"
  EXPECT_EQ(strip.playSpeed(TKeyStrip::kPaused), 3);
}

}  // namespace
