// Applying a library pose at a weight, with and without a subset.
#include <cmath>

#include <gtest/gtest.h>

#include "animation/Animation.h"
#include "animation/AnimationBlend.h"
#include "animation/LoopSeam.h"
#include "poselib/PoseBlend.h"
#include "undo/TavorinUndo.h"

namespace {

// A unit quaternion holds half the angle, hence degrees times pi / 360: turnY(90) gives w = y =
// 0.7071.
TQuaternion turnY(float degrees) {
  const float half = degrees * 3.14159265f / 360;
  return {std::cos(half), 0, std::sin(half), 0};
}

// Joint j turns by degrees * (j + 1) / bones: with 6 bones and 90 degrees, joint 0 has 15 and
// joint 5 the full 90. The angles differ from joint to joint unless degrees is 0, so a mixed-up
// index shows.
TPose posed(int bones, float degrees, float up) {
  TPose pose;
  pose.setBoneCount(bones);
  for (int j = 0; j < bones; ++j) pose.setRotation(j, turnY(degrees * (j + 1) / bones));
  pose.setTranslation(0, {0, up, 0});
  pose.setTranslation(1, {0, 1 + up, 0});
  return pose;
}

// The default tolerance of 0 asks for exact equality, and a quaternion with its signs flipped
// counts as different although it is the same rotation. The ASSERT on the bone count leaves only
// this helper, before a joint out of range is read; the calling test goes on.
void expectEqual(const TPose& a, const TPose& b, float tolerance = 0) {
  ASSERT_EQ(a.boneCount(), b.boneCount());
  for (int j = 0; j < a.boneCount(); ++j) {
    EXPECT_NEAR(a.rotation(j).w, b.rotation(j).w, tolerance) << j;
    EXPECT_NEAR(a.rotation(j).x, b.rotation(j).x, tolerance) << j;
    EXPECT_NEAR(a.rotation(j).y, b.rotation(j).y, tolerance) << j;
    EXPECT_NEAR(a.rotation(j).z, b.rotation(j).z, tolerance) << j;
  }
  for (int t = 0; t < 2; ++t) EXPECT_NEAR(a.translation(t).y, b.translation(t).y, tolerance);
}

TEST(PoseBlend, NoneHalfAndAll) {
  const TPose current = posed(6, 0, 0);
  TPose target = posed(6, 90, 0.4f);
  target.setRotation(5, turnY(90));
  TPose out;
  blendPose(current, target, 0, nullptr, out);
  expectEqual(out, current);

  // Joint 5 goes from 0 to 90 degrees and the root from height 0 to 0.4, so half the weight gives
  // 45 and 0.2.
  blendPose(current, target, 0.5f, nullptr, out);
  EXPECT_NEAR(rotationDegrees(out.rotation(5), current.rotation(5)), 45, 1e-3);
  EXPECT_NEAR(out.translation(0).y, 0.2f, 1e-6);

  // 100 % is the plain apply: a copy, the bone count included.
  const TPose longer = posed(9, 30, 1);
  blendPose(current, longer, 1, nullptr, out);
  expectEqual(out, longer);
  blendPose(current, longer, 7, nullptr, out);  // clamped
  expectEqual(out, longer);
}

TEST(PoseBlend, ASubsetLeavesTheOtherJointsAlone) {
  const TPose current = posed(6, 20, 0);
  const TPose target = posed(6, 120, 0.5f);
  // Slot 0, translation of joint 1 only, joints 2 and 4.
  const char* mask = "0010010100";
  // The mask is a slot digit, two translation flags and then one flag per joint, so joint 2 is
  // character 5. Weight 1 is tried too, since with a mask even full weight must not copy the whole
  // pose.
  for (float w : {0.3f, 1.0f}) {
    TPose out;
    blendPose(current, target, w, mask, out);
    for (int j : {0, 1, 3, 5}) EXPECT_EQ(out.rotation(j).y, current.rotation(j).y) << w << " " << j;
    for (int j : {2, 4}) EXPECT_GT(rotationDegrees(out.rotation(j), current.rotation(j)), 1) << j;
    EXPECT_EQ(out.translation(0).y, current.translation(0).y);
    EXPECT_NE(out.translation(1).y, current.translation(1).y);
  }
}

TEST(PoseBlend, OnAnAnimationFullWeightIsThePlainApplyAndStaticChangesUndo) {
  const TPose target = posed(6, 90, 0.5f);
  const char* mask = "0001110000";
  // A keyframe animation: the plain apply makes it the library pose.
  TAnimation plain, blended;
  const TPose start = posed(6, 10, 0);
  ASSERT_TRUE(plain.newKeyAnimation(start, nullptr, 30));
  ASSERT_TRUE(blended.newKeyAnimation(start, nullptr, 30));
  plain.setStaticPose(target, mask);
  ASSERT_TRUE(applyBlendedPose(blended, start, target, 1, mask));
  EXPECT_EQ(blended.kind, TAnimation::kStaticPose);
  expectEqual(*blended.frame(0), *plain.frame(0));

  // A static pose takes a half turn, and the change undoes.
  CTavorinUndoObject undo(64, 10000);
  // Weight 0 leaves nothing to change, which the call reports as false.
  EXPECT_FALSE(applyBlendedPose(blended, start, start, 0, nullptr));
  const TPose before = *blended.frame(0);
  const TPose other = posed(6, -80, 0);
  // The callback has to record the animation while it still holds the old pose; recorded after the
  // change, the undo below could not bring back `before`.
  ASSERT_TRUE(applyBlendedPose(blended, start, other, 0.5f, nullptr, [&] {
    undo.record({CTavorinUndoObject::kPoseChange, 0, &blended});
  }));
  EXPECT_NEAR(rotationDegrees(blended.frame(0)->rotation(5), before.rotation(5)),
              rotationDegrees(other.rotation(5), before.rotation(5)) / 2, 1e-3);
  TUndoEntry entry = undo.Pop();
  ASSERT_EQ(entry.kind, CTavorinUndoObject::kPoseChange);
  entry.animation = &blended;
  undo.Restore(entry);
  expectEqual(*blended.frame(0), before, 1e-6f);  // undo keeps reals to 7 decimals
}

}  // namespace
