// Mirroring whole animations and one pose with undo, and loop seams: reports and mending.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "animation/Animation.h"
#include "animation/AnimationMirror.h"
#include "animation/LoopSeam.h"
#include "model/PoseMirror.h"
#include "model/Skeleton.h"
#include "platform/Paths.h"
#include "undo/TavorinUndo.h"

namespace {

namespace fs = std::filesystem;

TQuaternion turnX(float degrees) {
  const float half = degrees * 3.14159265f / 360;
  return {std::cos(half), std::sin(half), 0, 0};
}

// A CFP animation of `frames` frames of `bones` bones whose joint 2 turns `step` degrees a
// frame and whose joint 0 moves 0.1 a frame along x.
void turningCfp(TAnimation& a, int frames, float step, int bones = 5) {
  a.kind = TAnimation::kCfp;
  ASSERT_TRUE(a.reset(frames));
  a.length = frames * TAnimation::kFrameMs;
  for (int f = 0; f < frames; ++f) {
    TPose& pose = *a.frame(f);
    pose = TPose();  // a reused frame block keeps its old poses
    pose.setBoneCount(bones);
    pose.setRotation(2, turnX(step * f));
    pose.setTranslation(0, {0.1f * f, 0, 0});
  }
}

// Rotations within `tolerance` degrees (at least a rounding's worth), translations within it.
bool samePose(const TPose& a, const TPose& b, float tolerance) {
  tolerance = std::max(tolerance, 1e-3f);
  if (a.boneCount() != b.boneCount()) return false;
  for (int j = 0; j < a.boneCount(); ++j) {
    if (rotationDegrees(a.rotation(j), b.rotation(j)) > tolerance) return false;
  }
  for (int t = 0; t < 2; ++t) {
    const TVector3 &p = a.translation(t), &q = b.translation(t);
    if (std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) > tolerance)
      return false;
  }
  return true;
}

class DemoAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo = TAVORIN_DEMO_DIR;
    if (!fs::exists(fs::path(demo) / "GameData" / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo";
    ASSERT_EQ(skeletons.loadStartupSkeletons(demo, nullptr), nullptr);
    ASSERT_TRUE(mirror.build(skeletons, 0));
  }
  std::string demo;
  TSkeletonList skeletons;
  TPoseMirror mirror;
};

TEST_F(DemoAnimationTest, ACfpAnimationMirrorsEveryFrameAndAnimatesThePartners) {
  const std::string path =
      platform::nativeGamePath(demo, "\\GameData\\Animation\\Adult\\a2o-wave.cmx");
  TAnimation wave, original;
  ASSERT_EQ(wave.loadSkillText(path, skeletons, 0, false), nullptr);
  ASSERT_EQ(original.loadSkillText(path, skeletons, 0, false), nullptr);
  ASSERT_TRUE(mirrorAnimation(wave, mirror));
  EXPECT_FALSE(wave.unchanged);
  for (int f = 0; f < wave.frameCount; ++f) {
    TPose expected;
    mirror.apply(*original.frame(f), expected);
    ASSERT_TRUE(samePose(*wave.frame(f), expected, 0)) << "frame " << f;
  }
  // The wave was of the right arm: the left arm is animated now.
  const int left = skeletons.boneIndex(0, "L_ARM1");
  bool animated = false;
  for (int i = 0; i < wave.channels.rotatedCount; ++i)
    animated = animated || wave.channels.rotated[i] == left;
  EXPECT_TRUE(animated);
  ASSERT_TRUE(mirrorAnimation(wave, mirror));
  for (int f = 0; f < wave.frameCount; ++f) {
    ASSERT_TRUE(samePose(*wave.frame(f), *original.frame(f), 0.01f)) << "frame " << f;
  }
}

TEST_F(DemoAnimationTest, TheSelectedKeyMirrorsAndUndoes) {
  TPose rest;
  skeletons.restPose(0, rest);
  TPose end = rest;
  end.setRotation(skeletons.boneIndex(0, "L_ARM1"), turnX(70));
  TAnimation keys;
  ASSERT_TRUE(keys.newKeyAnimation(rest, &end, 30));
  keys.selectedKey = 2;
  const TPose before = *keys.frame(2);
  CTavorinUndoObject undo(64, 10000);
  int recorded = 0;
  ASSERT_TRUE(mirrorCurrentPose(keys, mirror, [&] {
    undo.record({CTavorinUndoObject::kPoseChange, 0, &keys});
    ++recorded;
  }));
  EXPECT_EQ(recorded, 1);
  TPose expected;
  mirror.apply(before, expected);
  EXPECT_TRUE(samePose(*keys.frame(2), expected, 0));
  EXPECT_EQ(keys.frame(2)->owner[0], 29);

  TUndoEntry entry = undo.Pop();
  ASSERT_EQ(entry.kind, CTavorinUndoObject::kPoseChange);
  entry.animation = &keys;
  undo.Restore(entry);
  EXPECT_TRUE(samePose(*keys.frame(2), before, 0));

  // A CFP animation has no one pose to mirror.
  TAnimation cfp;
  turningCfp(cfp, 4, 10);
  EXPECT_FALSE(mirrorCurrentPose(cfp, mirror));
}

TEST(LoopSeam, ReportsTheJumpFromTheLastFrameToTheFirst) {
  TAnimation a;
  turningCfp(a, 10, 10);
  TSeamReport seam = loopSeam(a);
  EXPECT_EQ(seam.worstJoint, 2);
  EXPECT_NEAR(seam.degrees, 90, 1e-3);
  EXPECT_NEAR(seam.translation, 0.9f, 1e-5);
  ASSERT_EQ(seam.joints.size(), 5u);
  EXPECT_NEAR(seam.joints[0].translation, 0.9f, 1e-5);
  EXPECT_NEAR(seam.joints[1].degrees, 0, 1e-6);

  // Last frame equal to the first: no seam.
  *a.frame(9) = *a.frame(0);
  seam = loopSeam(a);
  EXPECT_EQ(seam.worstJoint, -1);
  EXPECT_EQ(seam.degrees, 0);
  EXPECT_EQ(seam.translation, 0);

  // Only a translation differs: the joint that moves is the worst.
  TPose moved = *a.frame(0);
  moved.setTranslation(1, {0, 0.5f, 0});
  EXPECT_EQ(comparePoses(moved, *a.frame(0)).worstJoint, 1);
}

TEST(LoopSeam, AMendedCfpSeamIsNoWorseThanTheStepsElsewhere) {
  for (int n : {1, 3, 5, 9, 50}) {
    TAnimation a, original;
    turningCfp(a, 12, 8);
    turningCfp(original, 12, 8);
    float step = 0, move = 0;
    worstStep(original, step, move);
    ASSERT_EQ(mendLoopSeam(a, n), nullptr) << n;
    const TSeamReport seam = loopSeam(a);
    EXPECT_LE(seam.degrees, step) << n;
    EXPECT_LE(seam.translation, move) << n;
    const int window = std::min(n, 11);
    for (int f = 0; f < 12 - window; ++f) {
      EXPECT_TRUE(samePose(*a.frame(f), *original.frame(f), 0)) << n << " frame " << f;
    }
    // The weights rise: each blended frame is nearer the first frame than before.
    for (int f = 12 - window; f < 11; ++f) {
      EXPECT_LT(rotationDegrees(a.frame(f)->rotation(2), a.frame(0)->rotation(2)),
                rotationDegrees(original.frame(f)->rotation(2), a.frame(0)->rotation(2)) + 1e-3)
          << n << " frame " << f;
    }
  }
  TAnimation a;
  turningCfp(a, 1, 8);
  EXPECT_STREQ(mendLoopSeam(a, 4), "Nothing to do");
  TAnimation none;
  EXPECT_STREQ(mendLoopSeam(none, 4), "Nothing to do");
}

TEST(LoopSeam, KeyframeAnimationsAreMendedOnTheirKeys) {
  TPose start, end;
  start.setBoneCount(5);
  end.setBoneCount(5);
  end.setRotation(2, turnX(60));
  TAnimation keys;
  ASSERT_TRUE(keys.newKeyAnimation(start, &end, 30));
  ASSERT_EQ(playedFrameCount(keys), 30);
  EXPECT_NEAR(loopSeam(keys).degrees, 60, 1e-3);
  std::vector<TPose> before(30);
  for (int n = 0; n < 30; ++n) ASSERT_TRUE(playedFrame(keys, n, before[static_cast<size_t>(n)]));

  ASSERT_EQ(mendLoopSeam(keys, 10), nullptr);
  EXPECT_EQ(keys.frameCount, 4);  // a key at frame 19 holds the motion before the window
  EXPECT_NEAR(loopSeam(keys).degrees, 0, 1e-3);
  TPose now;
  for (int n = 0; n <= 19; ++n) {
    ASSERT_TRUE(playedFrame(keys, n, now));
    EXPECT_TRUE(samePose(now, before[static_cast<size_t>(n)], 1e-3f)) << "frame " << n;
  }
  // A bounce plays back into its first frame: nothing to mend.
  TAnimation bounce;
  ASSERT_TRUE(bounce.newKeyAnimation(end, nullptr, 30));
  EXPECT_STREQ(mendLoopSeam(bounce, 5), "Nothing to do");
}

}  // namespace
