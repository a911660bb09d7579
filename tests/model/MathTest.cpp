/*
 * Checks matrices and quaternions by sending known points through them and by comparing single
 * elements where the convention matters. Vectors act as rows, so the translation sits in elements
 * 12 to 14 and each further operation on a matrix takes effect after the earlier ones. Quaternions
 * are given as w, x, y, z but written with w last. Matrix text is written and read back through
 * the same line reader that other model data uses.
 */
#include "model/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"

namespace {

void expectPoint(const TVector3& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST(Matrix, QuaternionConversionIsTheGamesTransposedConvention) {
  const float h = std::sqrt(0.5f);
  TMatrix4 m;
  // Both elements have the opposite sign to a usual row-vector rotation, so a quarter turn about Z
  // sends +X to -Y.
  m.setFromQuaternion({h, 0, 0, h});  // w = cos 45, z = sin 45
  EXPECT_NEAR(m.m[1], -1, 1e-6);
  EXPECT_NEAR(m.m[4], 1, 1e-6);
  TVector3 p{1, 0, 0};
  m.transformPoint(p);
  expectPoint(p, 0, -1, 0);
}

TEST(Matrix, EulerRotationAboutY) {
  TMatrix4 m;
  m.rotateEuler(0, 180, 0);
  TVector3 x{1, 0, 0}, z{0, 0, 1};
  m.transformPoint(x);
  m.transformPoint(z);
  expectPoint(x, -1, 0, 0);
  expectPoint(z, 0, 0, -1);
}

TEST(Matrix, EulerAxesApplyXThenYThenZ) {
  // X by 90 turns +Y to +Z (element 6 = sin); then Z by 90 leaves +Z alone.
  TMatrix4 m;
  m.rotateEuler(90, 0, 90);
  TVector3 y{0, 1, 0};
  m.transformPoint(y);
  expectPoint(y, 0, 0, 1);
  // Negative angles wrap by a full turn and mean the same rotation.
  TMatrix4 a, b;
  a.rotateEuler(-90, 0, 0);
  b.rotateEuler(270, 0, 0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5) << i;
}

TEST(Matrix, ApplyAfterMeansTheOldMatrixActsFirst) {
  TMatrix4 m;
  // The point (1, 1, 1) is doubled and then moved to (3, 2, 2). In the other order x would be (1 +
  // 1) * 2 = 4.
  m.scale(2, 2, 2);
  m.translate(1, 0, 0);  // scale, then move
  TVector3 p{1, 1, 1};
  m.transformPoint(p);
  expectPoint(p, 3, 2, 2);
  TVector3 out[2];
  // The form with two arguments leaves the moved point in the second element of the array.
  m.transformPoint({0, 0, 0}, out);
  expectPoint(out[1], 1, 0, 0);
}

TEST(Matrix, InvertRefusesSingularMatricesAtTheThreshold) {
  TMatrix4 nearlySingular;
  // The determinant of this matrix is its element 0. A value of 5e-7 is refused and leaves the
  // matrix as it was, while 2e-6 below is still inverted, to 5e5.
  nearlySingular.m[0] = 5e-7f;
  const TMatrix4 before = nearlySingular;
  EXPECT_FALSE(nearlySingular.invert());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nearlySingular.m[i], before.m[i]);

  TMatrix4 small;
  small.m[0] = 2e-6f;
  ASSERT_TRUE(small.invert());
  EXPECT_NEAR(small.m[0], 5e5f, 1.0f);

  TMatrix4 m;
  m.rotateEuler(10, 20, 30);
  m.scale(2, 3, 4);
  m.translate(5, -6, 7);
  TMatrix4 inverse = m;
  ASSERT_TRUE(inverse.invert());
  TVector3 p{0.5f, -1.5f, 2.5f};
  m.transformPoint(p);
  inverse.transformPoint(p);
  expectPoint(p, 0.5f, -1.5f, 2.5f, 1e-4f);
}

TEST(Matrix, NormaliseScaleClearsTranslationAndRescales) {
  TMatrix4 m;
  m.scale(3, 3, 3);
  m.translate(1, 2, 3);
  m.normaliseScale();
  TVector3 x{1, 0, 0};
  m.transformPoint(x);
  expectPoint(x, 1, 0, 0);

  TMatrix4 flat;
  // With no length along X there is nothing to rescale by, so element 5 keeps its 7, but the
  // translation is cleared all the same.
  flat.m[0] = 0;
  flat.m[5] = 7;
  flat.m[12] = 4;
  flat.normaliseScale();
  EXPECT_EQ(flat.m[5], 7);
  EXPECT_EQ(flat.m[12], 0);
}

TEST(Matrix, TextRoundTripSkipsBlankLinesAndFailsOnBadRows) {
  TMatrix4 m;
  m.rotateEuler(15, 25, 35);
  m.translate(1.5f, -2.25f, 3);
  std::string text = m.toText();
  // Puts an empty line and a line of spaces between the first two rows.
  text.insert(text.find('\n') + 1, "\n   \n");
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  TMatrix4 back;
  ASSERT_TRUE(back.read(tokens, cursor));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], m.m[i], 1e-6) << i;

  // The second row has three numbers; the text after it ends after one row. Both must fail.
  const std::string bad = "1 0 0 0\n0 1 0\n0 0 1 0\n0 0 0 1\n";
  TByteCursor badCursor(bad.data(), bad.size());
  EXPECT_FALSE(back.read(tokens, badCursor));
  const std::string shortText = "1 0 0 0\n";
  TByteCursor shortCursor(shortText.data(), shortText.size());
  EXPECT_FALSE(back.read(tokens, shortCursor));
}

TEST(Quaternion, MultiplyIsHamiltonWithTheLeftFactorFirst) {
  const TQuaternion i{0, 1, 0, 0}, j{0, 0, 1, 0};
  TQuaternion k;
  TQuaternion::multiply(i, j, k);
  EXPECT_FLOAT_EQ(k.z, 1);
  TQuaternion minusK;
  TQuaternion::multiply(j, i, minusK);
  EXPECT_FLOAT_EQ(minusK.z, -1);
}

TEST(Quaternion, SlerpEndsShortWayAndNearlyEqualBlend) {
  const float h = std::sqrt(0.5f);
  const TQuaternion a{1, 0, 0, 0}, b{h, 0, h, 0};
  TQuaternion r;
  TQuaternion::slerp(r, a, b, 0);
  EXPECT_NEAR(r.w, 1, 1e-6);
  TQuaternion::slerp(r, a, b, 1);
  EXPECT_NEAR(r.y, h, 1e-6);
  TQuaternion::slerp(r, a, b, 0.5f);
  // The turn from a to b is 90 degrees. Half of it is 45, whose w is the cosine of 22.5 degrees,
  // or pi / 8.
  EXPECT_NEAR(r.w, std::cos(3.14159265f / 8), 1e-5);

  // q and -q are the same rotation: every t gives q.
  const TQuaternion q{0.5f, 0.5f, 0.5f, 0.5f}, minusQ{-0.5f, -0.5f, -0.5f, -0.5f};
  for (float t : {0.0f, 0.3f, 1.0f}) {
    // The negative dot product makes slerp flip one end, so nothing is left to turn.
    TQuaternion::slerp(r, q, minusQ, t);
    EXPECT_NEAR(r.w, 0.5f, 1e-6);
    EXPECT_NEAR(r.x, 0.5f, 1e-6);
  }

  // Nearly equal: the plain linear blend.
  const TQuaternion c{1, 0, 0, 0}, d{0.9999f, 0.0141f, 0, 0};
  // The result is not normalised again, so the plain weighted sums can be compared directly.
  TQuaternion::slerp(r, c, d, 0.25f);
  EXPECT_FLOAT_EQ(r.w, 0.75f * 1 + 0.25f * 0.9999f);
  EXPECT_FLOAT_EQ(r.x, 0.25f * 0.0141f);
}

TEST(Quaternion, TextIsXYZW) {
  EXPECT_EQ((TQuaternion{1, 0.25f, -0.5f, 0}).toText(),
            "|  0.250000 -0.500000  0.000000  1.000000 |\n");
}

}  // namespace
