// Picking joints on the dressed demo figure: rays through the middle of a bone's segment
// from in front, and rays that meet nothing.
#include <gtest/gtest.h>

#include <string>

#include "DemoGame.h"
#include "mesh/MeshContext.h"
#include "mesh/MeshPick.h"
#include "scene/FigurePick.h"

namespace {

class FigurePickTest : public TScannedDemoWorld {
 protected:
  void SetUp() override {
    TScannedDemoWorld::SetUp();
    figure = world_->figures.figure(0);
    ASSERT_NE(figure, nullptr);
    figure->setFigureType(0);
    figure->hidden = 0;
    figure->update();
  }
  void TearDown() override { setCurrentMeshContext(nullptr); }

  TVector3 joint(const char* name) {
    const int b = world_->skeletons.boneIndex(figure->skeleton, name);
    EXPECT_GE(b, 0) << name;
    const TMatrix4& m = figure->matrices.bones[b];
    return {m.m[12], m.m[13], m.m[14]};
  }
  // The joint hit by a ray from in front (the figure faces +Z) through the point a fraction
  // of the way from one joint to the next.
  std::string hitFromFront(const char* from, const char* to, float fraction) {
    const TVector3 a = joint(from), b = joint(to);
    const TVector3 p{a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction,
                     a.z + (b.z - a.z) * fraction};
    const TJointPick pick = pickJoint(world_->figures, {p.x, p.y, p.z + 5}, {0, 0, -1});
    const char* name = world_->skeletons.boneName(figure->skeleton, pick.joint);
    return pick.part >= 0 && name ? name : "";
  }

  TFigure* figure = nullptr;
};

TEST_F(FigurePickTest, ARayThroughALimbPicksTheBoneThatDrivesIt) {
  const struct {
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {{"L_ARM1", "L_ARM2", "L_ARM1"}, {"L_ARM2", "L_HAND", "L_ARM2"},
               {"R_ARM1", "R_ARM2", "R_ARM1"}, {"R_ARM2", "R_HAND", "R_ARM2"},
               {"L_LEG", "L_LEG1", "L_LEG"},   {"R_LEG1", "R_FOOT", "R_LEG1"}};
  for (const auto& c : cases) EXPECT_EQ(hitFromFront(c.from, c.to, 0.5f), c.expected) << c.from;
}

TEST_F(FigurePickTest, ARayBesideTheFigureOrAtAHiddenOneMeetsNothing) {
  const TVector3 hand = joint("L_HAND");
  EXPECT_EQ(pickJoint(world_->figures, {hand.x + 3, hand.y, 5}, {0, 0, -1}).part, -1);
  // Pointing away from the figure.
  const TVector3 arm = joint("L_ARM1");
  EXPECT_EQ(pickJoint(world_->figures, {arm.x, arm.y - 0.1f, arm.z + 5}, {0, 0, 1}).part, -1);
  figure->hidden = 1;
  EXPECT_EQ(pickJoint(*figure, {arm.x, arm.y - 0.1f, arm.z + 5}, {0, 0, -1}).part, -1);
}

TEST(RayTriangle, HitsInsideAndMissesOutside) {
  const TVector3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  EXPECT_NEAR(rayTriangle({0.2f, 0.2f, 3}, {0, 0, -1}, a, b, c), 3, 1e-6);
  EXPECT_NEAR(rayTriangle({0.2f, 0.2f, -2}, {0, 0, 2}, a, b, c), 1, 1e-6);  // from behind
  EXPECT_LT(rayTriangle({0.8f, 0.8f, 3}, {0, 0, -1}, a, b, c), 0);
  EXPECT_LT(rayTriangle({0.2f, 0.2f, 3}, {1, 0, 0}, a, b, c), 0);  // parallel
}

}  // namespace
