/*
 * Does the rotation and transform arithmetic on quaternions and 4x4 matrices. Element 4 * c + r of
 * a matrix is column c, row r, with the translation in 12 to 14. Translating, scaling and Euler
 * turning each build a small matrix and pass it to applyAfter, so a new step acts on the result of
 * the earlier ones. The two conversions between quaternion and matrix share one sign convention,
 * the conjugate of the textbook one, and must change together.
 */
#include "model/Math.h"

#include <cmath>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"

void TQuaternion::multiply(const TQuaternion& a, const TQuaternion& b, TQuaternion& r) {
  // Built in a separate value so that r may be the same object as a or b.
  const TQuaternion out{
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
  };
  r = out;
}

void TQuaternion::slerp(TQuaternion& result, const TQuaternion& q1, const TQuaternion& q2In,
                        float t) {
  TQuaternion q2 = q2In;
  float c = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  if (c < 0) {
    // q and -q are the same rotation; flipping one takes the shorter way round.
    q2 = {-q2.w, -q2.x, -q2.y, -q2.z};
    c = -c;
  }
  float a = 1.0f - t;
  float b = t;
  // Close to parallel, sin(theta) nears 0 and the division would lose its precision, so the plain
  // weights 1 - t and t stay. This also keeps a cosine rounded above 1 away from acos. At c = 0
  // and t = 0.5 both weights are 0.7071.
  if (1.0f - c > 0.001f) {
    // In double, rounded once: the float functions of C libraries differ in their last bits,
    // and a pose must come out the same on every system.
    const double theta = std::acos(static_cast<double>(c));
    const double s = std::sin(theta);
    a = static_cast<float>(std::sin((1.0 - t) * theta) / s);
    b = static_cast<float>(std::sin(t * theta) / s);
  }
  result = {a * q1.w + b * q2.w, a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z};
}

std::string TQuaternion::toText() const {
  char line[128];
  std::snprintf(line, sizeof line, "| %9.6f %9.6f %9.6f %9.6f |\n", static_cast<double>(x),
                static_cast<double>(y), static_cast<double>(z), static_cast<double>(w));
  return line;
}

void TQuaternion::write(FILE* file) const {
  std::fputs(toText().c_str(), file);
}

void TMatrix4::setIdentity() {
  *this = TMatrix4();
}

// The result is a times this matrix: moving by 1 and then scaling by 2 takes the origin to 2, not
// 1. The product is gathered in r because every sum still reads the old elements.
void TMatrix4::applyAfter(const TMatrix4& a) {
  float r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[4 * k + row] * m[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  for (int i = 0; i < 16; ++i) m[i] = r[i];
}

void TMatrix4::translate(float x, float y, float z) {
  TMatrix4 t;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  applyAfter(t);
}

void TMatrix4::scale(float sx, float sy, float sz) {
  TMatrix4 s;
  s.m[0] = sx;
  s.m[5] = sy;
  s.m[10] = sz;
  applyAfter(s);
}

namespace {

// Degrees to radians with the float constants the game's data were made with.
float toRadians(float degrees) {
  float r = degrees * 0.0055555557f * 3.1415927f;
  // Negative angles move up by a full turn: -90 degrees becomes 4.712 instead of -1.571.
  if (r < 0) r += 6.2831855f;
  return r;
}

}  // namespace

void TMatrix4::rotateEuler(float ax, float ay, float az) {
  // One elementary rotation: the cosine on elements c1 and c2, the sine on s and its
  // negative on n.
  auto rotate = [this](float degrees, int c1, int c2, int s, int n) {
    const float r = toRadians(degrees);
    TMatrix4 e;
    e.m[c1] = e.m[c2] = std::cos(r);
    e.m[s] = std::sin(r);
    e.m[n] = -std::sin(r);
    applyAfter(e);
  };
  // The order x, y, z is part of the result, since rotations about different axes do not commute.
  rotate(ax, 5, 10, 6, 9);
  rotate(ay, 0, 10, 8, 2);
  rotate(az, 0, 5, 1, 4);
}

// Expects a unit quaternion. The signs of the w terms are opposite to the textbook matrix: w = z =
// 0.7071 takes +X to -Y.
void TMatrix4::setFromQuaternion(const TQuaternion& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 0;
  m[4] = 2 * (x * y + w * z);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z - w * x);
  m[7] = 0;
  m[8] = 2 * (x * z - w * y);
  m[9] = 2 * (y * z + w * x);
  m[10] = 1 - 2 * (x * x + y * y);
  m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

void TMatrix4::transformPoint(TVector3& v) const {
  const TVector3 in = v;
  transformPoint(in, v);
}

void TMatrix4::transformPoint(const TVector3& in, TVector3& out) const {
  // Read before anything is written, so in and out may be the same vector.
  const float x = in.x, y = in.y, z = in.z;
  out.x = m[0] * x + m[4] * y + m[8] * z + m[12];
  out.y = m[1] * x + m[5] * y + m[9] * z + m[13];
  out.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Drops the translation, then measures the scale on the x axis alone, so it suits matrices scaled
// equally on all axes. An axis of almost no length leaves the factor at 1.
void TMatrix4::normaliseScale() {
  m[12] = m[13] = m[14] = 0;
  TVector3 axis{1, 0, 0};
  transformPoint(axis);
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const float factor = std::fabs(length) <= 1e-6f ? 1.0f : 1.0f / length;
  scale(factor, factor, factor);
}

namespace {

// Determinant of the 3x3 minor of a 4x4 (storage rows) leaving out row i and column j.
float minor3(const float* a, int i, int j) {
  float s[9];
  int k = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == i) continue;
    for (int c = 0; c < 4; ++c) {
      if (c == j) continue;
      s[k++] = a[4 * r + c];
    }
  }
  return s[0] * (s[4] * s[8] - s[5] * s[7]) - s[1] * (s[3] * s[8] - s[5] * s[6]) +
         s[2] * (s[3] * s[7] - s[4] * s[6]);
}

}  // namespace

bool TMatrix4::invert() {
  float cof[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float sign = ((i + j) & 1) ? -1.0f : 1.0f;
      cof[4 * i + j] = sign * minor3(m, i, j);
    }
  }
  float det = 0;
  for (int j = 0; j < 4; ++j) det += m[j] * cof[j];
  // The matrix is untouched on failure. The limit applies to the determinant, so small scales fail
  // too: 0.005 on each axis gives 1.25e-7.
  if (std::fabs(det) < 1e-6f) return false;
  // The inverse is the adjugate (transposed cofactors) over the determinant.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[4 * i + j] = cof[4 * j + i] / det;
  }
  return true;
}

// Clears only the translation; any scale stays in the result.
TMatrix4 TMatrix4::rotationOnly() const {
  TMatrix4 r = *this;
  r.m[12] = r.m[13] = r.m[14] = 0;
  return r;
}

std::string TMatrix4::toText() const {
  std::string text;
  char line[160];
  // Each line holds four elements in storage order, so the translation comes out on the last line.
  // The read function expects the same order.
  for (int row = 0; row < 4; ++row) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f\n", static_cast<double>(m[4 * row]),
                  static_cast<double>(m[4 * row + 1]), static_cast<double>(m[4 * row + 2]),
                  static_cast<double>(m[4 * row + 3]));
    text += line;
  }
  return text;
}

void TMatrix4::write(FILE* file) const {
  std::fputs(toText().c_str(), file);
}

bool TMatrix4::read(TTokenLine& tokens, TByteCursor& text) {
  for (int row = 0; row < 4; ++row) {
    // A line without exactly four words ends the read, with the rows before it already replaced.
    if (tokens.readNonEmptyLine(text, ' ') != 4) return false;
    for (int k = 0; k < 4; ++k) m[4 * row + k] = static_cast<float>(textToDouble(tokens.token(k)));
  }
  return true;
}

TQuaternion quaternionFromMatrix(const TMatrix4& m, const TQuaternion& near) {
  // Textbook element R[r][c] is m[4c + r]; the game's matrix of q is the textbook matrix of
  // q's conjugate.
  auto R = [&](int r, int c) { return m.m[4 * c + r]; };
  const float trace = R(0, 0) + R(1, 1) + R(2, 2);
  float w, x, y, z;
  // Each branch takes the root for a component that is not small, so that s is a sound divisor; s
  // is four times that component. The identity has trace 3, s = 4 and w = 1; a half turn about x
  // has trace -1 and goes to the next branch with x = 1 and w = 0.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    w = 0.25f * s;
    x = (R(2, 1) - R(1, 2)) / s;
    y = (R(0, 2) - R(2, 0)) / s;
    z = (R(1, 0) - R(0, 1)) / s;
  } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
    const float s = std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2)) * 2;
    w = (R(2, 1) - R(1, 2)) / s;
    x = 0.25f * s;
    y = (R(0, 1) + R(1, 0)) / s;
    z = (R(0, 2) + R(2, 0)) / s;
  } else if (R(1, 1) > R(2, 2)) {
    const float s = std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2)) * 2;
    w = (R(0, 2) - R(2, 0)) / s;
    x = (R(0, 1) + R(1, 0)) / s;
    y = 0.25f * s;
    z = (R(1, 2) + R(2, 1)) / s;
  } else {
    const float s = std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1)) * 2;
    w = (R(1, 0) - R(0, 1)) / s;
    x = (R(0, 2) + R(2, 0)) / s;
    y = (R(1, 2) + R(2, 1)) / s;
    z = 0.25f * s;
  }
  // Negating x, y and z turns the textbook quaternion into the conjugate that setFromQuaternion
  // expects.
  TQuaternion q{w, -x, -y, -z};
  const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  q = {q.w / l, q.x / l, q.y / l, q.z / l};
  // Of the two signs for the same rotation, the one on the side of near is kept, so a pose value
  // does not jump to its negative.
  if (q.w * near.w + q.x * near.x + q.y * near.y + q.z * near.z < 0) q = {-q.w, -q.x, -q.y, -q.z};
  return q;
}

// The axis must have unit length, or the result is no pure rotation. A positive angle turns
// right-handed, +X to +Y about +Z, opposite to the sense of setFromQuaternion.
TMatrix4 axisRotation(const TVector3& a, float radians) {
  const float c = std::cos(radians), s = std::sin(radians), k = 1 - c;
  TMatrix4 m;
  m.m[0] = c + a.x * a.x * k;
  m.m[1] = a.y * a.x * k + a.z * s;
  m.m[2] = a.z * a.x * k - a.y * s;
  m.m[4] = a.x * a.y * k - a.z * s;
  m.m[5] = c + a.y * a.y * k;
  m.m[6] = a.z * a.y * k + a.x * s;
  m.m[8] = a.x * a.z * k + a.y * s;
  m.m[9] = a.y * a.z * k - a.x * s;
  m.m[10] = c + a.z * a.z * k;
  return m;
}
