// What a change of the joint sliders hands to a figure: the turn and the move.
#include "panel/JointSliders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Scales degrees to radians, the unit std::cos and std::sin take.
constexpr float kDegree = 3.14159265f / 180;

TEST(JointSliders, TurnsByTheSliderAngles) {
  struct Case {
    float x, y, z;
    TQuaternion expected;
    const char* what;
  };
  // A quaternion holds half the turn, so 12 degrees needs the cosine and sine of 6.
  const float c6 = std::cos(6 * kDegree), s6 = std::sin(6 * kDegree);
  const float h = std::sqrt(0.5f);
  // Expected values are in the order w, x, y, z. For -90 they are those of 270 degrees: half is
  // 135, with cosine -h and sine h.
  const Case cases[] = {
      {12, 0, 0, {c6, s6, 0, 0}, "Medium, 10 units: 12 degrees about the first axis"},
      {0, 12, 0, {c6, 0, s6, 0}, "about the second"},
      {0, 0, 12, {c6, 0, 0, s6}, "about the third"},
      {360, 0, 0, {1, 0, 0, 0}, "a whole turn (Course, 0 to 100) is no turn"},
      {-360, 0, 0, {1, 0, 0, 0}, "nor backwards"},
      {-90, 0, 0, {-h, h, 0, 0}, "a negative angle is taken as the turn the other way round"},
      {90, 90, 0, {0.5f, 0.5f, 0.5f, -0.5f}, "two axes"},
  };
  for (const Case& c : cases) {
    const TQuaternion q = jointSliderRotation(c.x, c.y, c.z);
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.what;
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.what;
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.what;
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.what;
  }
  // Turning back by the same angles undoes the turn.
  TQuaternion there = jointSliderRotation(12, 0, 0), back = jointSliderRotation(-12, 0, 0), both;
  // If -12 is taken as 348, w comes out as -1, which is the same rotation as 1; hence the absolute
  // value below.
  TQuaternion::multiply(there, back, both);
  EXPECT_NEAR(std::fabs(both.w), 1, 1e-6f);
}

TEST(JointSliders, Moves) {
  // The second axis has half the scale of the others: 90 / 90 = 1, 18 / 180 = 0.1, -45 / 90 =
  // -0.5.
  const TQuaternion v = jointSliderMove(90, 18, -45);
  EXPECT_FLOAT_EQ(v.w, 0);
  EXPECT_FLOAT_EQ(v.x, 1);
  EXPECT_FLOAT_EQ(v.y, 0.1f);
  EXPECT_FLOAT_EQ(v.z, -0.5f);
}

}  // namespace
