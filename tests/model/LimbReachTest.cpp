// Reaching with the hands and feet of the demo game's adult skeleton.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "model/LimbReach.h"
#include "model/Skeleton.h"

namespace {

namespace fs = std::filesystem;

float distance(const TVector3& a, const TVector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

class LimbReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path game = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(game / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    ASSERT_EQ(skeletons.loadStartupSkeletons(game.string(), nullptr), nullptr);
    ASSERT_TRUE(skeletons.restPose(0, rest));
  }

  TLimb limb(const char* end) {
    TLimb l;
    EXPECT_TRUE(findLimb(skeletons, 0, skeletons.boneIndex(0, end), l)) << end;
    return l;
  }
  TVector3 at(const TPose& pose, int joint) { return jointPosition(skeletons, 0, pose, joint); }

  TSkeletonList skeletons;
  TPose rest;
};

TEST_F(LimbReachTest, FindsTheTwoBonesOfEachHandAndFoot) {
  const struct {
    const char* end;
    const char* middle;
    const char* upper;
    bool leg;
  } cases[] = {{"L_HAND", "L_ARM2", "L_ARM1", false},
               {"R_HAND", "R_ARM2", "R_ARM1", false},
               {"L_FOOT", "L_LEG1", "L_LEG", true},
               {"R_FOOT", "R_LEG1", "R_LEG", true}};
  for (const auto& c : cases) {
    const TLimb l = limb(c.end);
    EXPECT_EQ(l.middle, skeletons.boneIndex(0, c.middle)) << c.end;
    EXPECT_EQ(l.upper, skeletons.boneIndex(0, c.upper)) << c.end;
    EXPECT_EQ(l.leg, c.leg) << c.end;
  }
  TLimb none;
  EXPECT_FALSE(findLimb(skeletons, 0, 0, none));
  EXPECT_FALSE(findLimb(skeletons, 0, skeletons.boneIndex(0, "HEAD"), none));
  EXPECT_FALSE(findLimb(skeletons, 0, 99, none));
}

// Targets within reach, given as offsets from the end joint at rest: each is reached within
// 1 mm, the upper joint stays put, and the middle joint bends only the way it bends.
TEST_F(LimbReachTest, ReachesReachableTargetsWithin1mm) {
  const struct {
    const char* end;
    TVector3 offset;
  } cases[] = {
      {"L_HAND", {0, 0.15f, 0.2f}},     {"L_HAND", {0.1f, 0.3f, 0.05f}},
      {"R_HAND", {-0.05f, 0.2f, 0.1f}}, {"L_HAND", {0, 0.02f, 0}},
      {"L_FOOT", {0, 0.2f, -0.1f}},     {"R_FOOT", {0.05f, 0.3f, 0.2f}},
  };
  for (const auto& c : cases) {
    const TLimb l = limb(c.end);
    TPose pose = rest;
    const TVector3 start = at(pose, l.end), shoulder = at(pose, l.upper);
    const TVector3 target{start.x + c.offset.x, start.y + c.offset.y, start.z + c.offset.z};
    const TReachResult r = reachJoint(skeletons, 0, pose, l, target);
    EXPECT_TRUE(r.reached) << c.end << " misses by " << r.distance;
    EXPECT_FALSE(r.stretched) << c.end;
    EXPECT_LT(distance(at(pose, l.end), target), 0.001f) << c.end;
    EXPECT_LT(distance(at(pose, l.upper), shoulder), 1e-5f) << c.end;
    EXPECT_GE(limbBend(skeletons, 0, pose, l), -0.01f) << c.end;
    EXPECT_GT(limbBend(skeletons, 0, pose, l), 1.0f) << c.end;
  }
}

// An elbow bent forwards brings the hand forwards; a knee bent brings the foot backwards.
TEST_F(LimbReachTest, BendsTheWayElbowsAndKneesBend) {
  for (const char* end : {"L_HAND", "L_FOOT"}) {
    const TLimb l = limb(end);
    TPose pose = rest;
    const TVector3 start = at(pose, l.end);
    // Straight up towards the upper joint: the limb must fold.
    const TVector3 target{start.x, start.y + 0.15f, start.z};
    reachJoint(skeletons, 0, pose, l, target);
    const TVector3 middle = at(pose, l.middle), upper = at(pose, l.upper);
    if (l.leg) {
      EXPECT_GT(middle.z, upper.z) << "the knee points forwards";
    } else {
      EXPECT_LT(middle.z, upper.z) << "the elbow points backwards";
    }
  }
}

// A target beyond the limb's length: the limb stretches straight towards it and stops there.
TEST_F(LimbReachTest, StopsAtFullStretchForUnreachableTargets) {
  for (const char* end : {"L_HAND", "R_FOOT"}) {
    const TLimb l = limb(end);
    TPose pose = rest;
    // From the straight limb of the rest pose and from a bent one.
    TPose bent = rest;
    reachJoint(skeletons, 0, bent, l,
               {at(rest, l.end).x, at(rest, l.end).y + 0.1f, at(rest, l.end).z});
    const TVector3 a = at(pose, l.upper);
    const float reach =
        distance(a, at(pose, l.middle)) + distance(at(pose, l.middle), at(pose, l.end));
    const TVector3 target{a.x + 3.0f, a.y + 1.0f, a.z + 2.0f};
    for (TPose* p : {&pose, &bent}) {
      const TReachResult r = reachJoint(skeletons, 0, *p, l, target);
      EXPECT_FALSE(r.reached) << end;
      EXPECT_TRUE(r.stretched) << end;
      const TVector3 e = at(*p, l.end);
      EXPECT_NEAR(distance(a, e), reach, 0.001f) << end;
      // On the line from the upper joint to the target.
      EXPECT_NEAR(distance(a, e) + distance(e, target), distance(a, target), 0.001f) << end;
      EXPECT_NEAR(limbBend(skeletons, 0, *p, l), 0.0f, 0.5f) << end;
    }
  }
}

TEST_F(LimbReachTest, PinnedFeetStayWhileThePelvisMoves) {
  int feet[2];
  findFeet(skeletons, 0, feet);
  ASSERT_GE(feet[0], 0);
  ASSERT_GE(feet[1], 0);
  TPose pose = rest;
  const TVector3 places[2] = {at(pose, feet[0]), at(pose, feet[1])};
  // The pelvis goes down and a little forwards, and turns.
  TVector3 t = pose.translation(1);
  t.y -= 0.12f;
  t.z += 0.03f;
  pose.setTranslation(1, t);
  const TQuaternion turn{0.9961947f, 0, 0.0871557f, 0};  // 10 degrees about Y
  TQuaternion turned;
  TQuaternion::multiply(pose.rotation(1), turn, turned);
  pose.setRotation(1, turned);
  pinFeet(skeletons, 0, pose, rest, feet);
  TBoneMatrixSet before, after;
  skeletons.allBoneTransforms(before, 0, rest, false);
  skeletons.allBoneTransforms(after, 0, pose, false);
  for (int k = 0; k < 2; ++k) {
    EXPECT_LT(distance(at(pose, feet[k]), places[k]), 0.001f) << k;
    // The foot's turn too: its toe stays where it was.
    const int toe = skeletons.boneIndex(0, k == 0 ? "L_TOE0" : "R_TOE0");
    EXPECT_LT(distance(at(pose, toe), at(rest, toe)), 0.001f) << k;
  }
}

TEST(SliderAngles, GiveBackTheAnglesOfASliderRotation) {
  // q for angles about x, y, z as the joint sliders build it.
  auto rotation = [](float x, float y, float z) {
    const float k = 3.14159265f / 360.0f;
    const float sx = std::sin(x * k), cx = std::cos(x * k), sy = std::sin(y * k),
                cy = std::cos(y * k), sz = std::sin(z * k), cz = std::cos(z * k);
    return TQuaternion{cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz,
                       cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz};
  };
  const TVector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, -45, 0}, {10, 20, 30}, {-120, 60, 170}};
  for (const TVector3& c : cases) {
    const TVector3 a = sliderAngles(rotation(c.x, c.y, c.z));
    EXPECT_NEAR(a.x, c.x, 0.01f);
    EXPECT_NEAR(a.y, c.y, 0.01f);
    EXPECT_NEAR(a.z, c.z, 0.01f);
  }
}

}  // namespace
