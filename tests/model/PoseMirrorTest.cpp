// Mirroring poses through the mirror links of the demo game's skeletons.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "model/PoseMirror.h"
#include "model/Skeleton.h"

namespace {

namespace fs = std::filesystem;

// Gives each test the loaded skeletons, a mirror built for skeleton 0 and that skeleton's rest
// pose. Tests are skipped where the demo folder is absent.
class PoseMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path game = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(game / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    // The order matters: the mirror and the rest pose are both taken from the skeletons loaded
    // here. A failed ASSERT in SetUp keeps the test body from running.
    ASSERT_EQ(skeletons.loadStartupSkeletons(game.string(), nullptr), nullptr);
    ASSERT_TRUE(mirror.build(skeletons, 0));
    ASSERT_TRUE(skeletons.restPose(0, rest));
  }

  int bone(const char* name) const { return skeletons.boneIndex(0, name); }

  // Every bone's model-space origin for the pose.
  std::vector<TVector3> positions(const TPose& pose) {
    TBoneMatrixSet set;
    skeletons.allBoneTransforms(set, 0, pose, false);
    std::vector<TVector3> out;
    for (int b = 0; b < skeletons.boneCount(0); ++b) {
      TVector3 p;
      // The default vector is taken to be zero, so the result is the bone's own origin.
      set.bones[b].transformPoint(p);
      out.push_back(p);
    }
    return out;
  }

  TPose randomPose(unsigned seed) const {
    // The fixed seed repeats the same pose on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    TPose pose = rest;
    for (int b = 0; b < pose.boneCount(); ++b) {
      TQuaternion q{u(random), u(random), u(random), u(random)};
      const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
      // Dividing by the length makes a unit quaternion, as a rotation needs.
      pose.setRotation(b, {q.w / n, q.x / n, q.y / n, q.z / n});
    }
    pose.setTranslation(0, {u(random), u(random), u(random)});
    pose.setTranslation(1, {u(random), 1 + u(random), u(random)});
    return pose;
  }

  static void expectSamePose(const TPose& a, const TPose& b, float tolerance) {
    // Ends the comparison before a joint beyond the shorter pose is read.
    ASSERT_EQ(a.boneCount(), b.boneCount());
    for (int j = 0; j < a.boneCount(); ++j) {
      // Components are compared one by one, so q and -q count as different although they are the
      // same rotation.
      const TQuaternion &p = a.rotation(j), &q = b.rotation(j);
      EXPECT_NEAR(p.w, q.w, tolerance) << "joint " << j;
      EXPECT_NEAR(p.x, q.x, tolerance) << "joint " << j;
      EXPECT_NEAR(p.y, q.y, tolerance) << "joint " << j;
      EXPECT_NEAR(p.z, q.z, tolerance) << "joint " << j;
    }
    for (int t = 0; t < 2; ++t) {
      EXPECT_NEAR(a.translation(t).x, b.translation(t).x, tolerance);
      EXPECT_NEAR(a.translation(t).y, b.translation(t).y, tolerance);
      EXPECT_NEAR(a.translation(t).z, b.translation(t).z, tolerance);
    }
  }

  TSkeletonList skeletons;
  TPoseMirror mirror;
  TPose rest;
};

TEST_F(PoseMirrorTest, PairsAndPlaneComeFromTheSkeleton) {
  EXPECT_EQ(mirror.axis(), 0);  // the demo's people have their left side at +x
  EXPECT_EQ(mirror.partner(bone("L_ARM1")), bone("R_ARM1"));
  EXPECT_EQ(mirror.partner(bone("R_FOOT")), bone("L_FOOT"));
  // A bone without a counterpart is its own partner, whereas an index beyond the skeleton gives
  // -1.
  EXPECT_EQ(mirror.partner(bone("HEAD")), bone("HEAD"));
  EXPECT_EQ(mirror.partner(99), -1);
}

TEST_F(PoseMirrorTest, PosesThatAreTheirOwnMirrorImageStayUnchanged) {
  TPose out;
  mirror.apply(rest, out);
  expectSamePose(out, rest, 1e-5f);

  // The rest pose with left joints from a random pose and right joints from its mirror image.
  const TPose random = randomPose(7);
  TPose mirrored;
  mirror.apply(random, mirrored);
  TPose symmetric = rest;
  for (int b = 0; b < rest.boneCount(); ++b) {
    const std::string name = skeletons.boneName(0, b);
    // Left joints come from the source and right ones from its image, so mirroring exchanges equal
    // halves. The middle joints keep the rest pose, which was just shown to be its own image.
    if (name.starts_with("L_")) symmetric.setRotation(b, random.rotation(b));
    if (name.starts_with("R_")) symmetric.setRotation(b, mirrored.rotation(b));
  }
  mirror.apply(symmetric, out);
  expectSamePose(out, symmetric, 1e-5f);
}

TEST_F(PoseMirrorTest, ALeftArmRaisedBecomesARightArmRaised) {
  TPose raised = rest;
  // A turn of 1.2 radians about X, since a quaternion holds half the angle.
  TQuaternion turn{std::cos(0.6f), std::sin(0.6f), 0, 0}, q;
  TQuaternion::multiply(rest.rotation(bone("L_ARM1")), turn, q);
  raised.setRotation(bone("L_ARM1"), q);
  // Shifts the body off the mirror plane, so that x = 0.1 has to come out as -0.1.
  raised.setTranslation(1, {0.1f, 0.9f, 0.05f});
  TPose mirrored;
  mirror.apply(raised, mirrored);

  const std::vector<TVector3> before = positions(raised), after = positions(mirrored);
  for (int b = 0; b < skeletons.boneCount(0); ++b) {
    const TVector3& p = before[static_cast<size_t>(b)];
    // The image of a left bone is found at its right partner, and the other way round.
    const TVector3& m = after[static_cast<size_t>(mirror.partner(b))];
    EXPECT_NEAR(m.x, -p.x, 1e-5) << skeletons.boneName(0, b);
    EXPECT_NEAR(m.y, p.y, 1e-5) << skeletons.boneName(0, b);
    EXPECT_NEAR(m.z, p.z, 1e-5) << skeletons.boneName(0, b);
  }
  // The hand that moved is now the right one; the left one is where the right one was.
  const std::vector<TVector3> still = positions(rest);
  // Measures how far a bone has moved from the rest pose relative to bone 1, so that the shift of
  // the whole body does not count.
  auto moved = [&](const std::vector<TVector3>& pose, const char* name) {
    const size_t b = static_cast<size_t>(bone(name));
    const TVector3 p{pose[b].x - pose[1].x, pose[b].y - pose[1].y, pose[b].z - pose[1].z};
    const TVector3 r{still[b].x - still[1].x, still[b].y - still[1].y, still[b].z - still[1].z};
    return std::hypot(p.x - r.x, p.y - r.y, p.z - r.z);
  };
  // Makes sure that the arm really moved; otherwise the next two checks would hold for a pose that
  // never changed.
  EXPECT_GT(moved(before, "L_HAND"), 0.1f);
  EXPECT_NEAR(moved(after, "R_HAND"), moved(before, "L_HAND"), 1e-5);
  EXPECT_NEAR(moved(after, "L_HAND"), 0, 1e-5);
}

TEST_F(PoseMirrorTest, TwiceGivesTheSourceBack) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const TPose source = randomPose(seed);
    TPose once, twice;
    mirror.apply(source, once);
    mirror.apply(once, twice);
    expectSamePose(twice, source, 2e-5f);
  }
  // Every skeleton of the list, the child's included.
  TPoseMirror child;
  ASSERT_TRUE(child.build(skeletons, 1));
  TPose pose;
  skeletons.restPose(1, pose);
  pose.setRotation(3, {0.8f, 0.6f, 0, 0});
  TPose once = pose;
  // The form with one argument mirrors the pose in place.
  child.apply(once);
  child.apply(once);
  expectSamePose(once, pose, 2e-5f);
}

TEST_F(PoseMirrorTest, ShortPosesAndUnknownSkeletons) {
  TPose shortPose = randomPose(5);
  shortPose.setBoneCount(10);  // partners of bones below 10 may lie beyond the pose
  TPose once, twice;
  mirror.apply(shortPose, once);
  EXPECT_EQ(once.boneCount(), 10);
  mirror.apply(once, twice);
  expectSamePose(twice, shortPose, 2e-5f);

  TPoseMirror none;
  EXPECT_FALSE(none.build(skeletons, 7));
  TPose same;
  none.apply(shortPose, same);
  // A mirror whose build failed hands the pose through unchanged, hence the tolerance of 0.
  expectSamePose(same, shortPose, 0);
}

}  // namespace
