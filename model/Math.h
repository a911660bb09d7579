// Vector, quaternion and matrix maths in 32-bit floats.
//
// Conventions every geometric part of the program and the game data share:
// - The world is Y-up; angles are degrees.
// - TQuaternion is stored w, x, y, z. Text files write it x, y, z, w.
// - TMatrix4 holds sixteen floats in OpenGL column-major order: element 4c + r is row r of
//   column c, elements 12..14 are the translation. A point transforms as
//   x' = m0 x + m4 y + m8 z + m12 (and likewise for y', z'); element 15 is never consulted.
// - "Apply after" composes M := A * M: applied to a point, the old M acts first, then A.
// - The quaternion-to-matrix conversion is the transpose of the textbook active rotation
//   (m1 = 2(xy - wz)): a quaternion turns points in the opposite sense to the Hamilton
//   convention. The game's skeletons and animations are written this way.
#pragma once

#include <cstdio>
#include <string>

class TTokenLine;
class TByteCursor;

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

struct TQuaternion {
  float w = 1, x = 0, y = 0, z = 0;

  void setIdentity() { w = 1, x = y = z = 0; }
  // result := a (x) b, the Hamilton product with a on the left.
  static void multiply(const TQuaternion& a, const TQuaternion& b, TQuaternion& result);
  // At t = 0 gives q1, at t = 1 gives q2; takes the short way round (q2 is negated when the
  // dot product is negative) and falls back to a linear blend when the two nearly agree.
  // The result is not renormalised.
  static void slerp(TQuaternion& result, const TQuaternion& q1, const TQuaternion& q2, float t);
  // "| %9.6f %9.6f %9.6f %9.6f |\n" with x, y, z, w.
  std::string toText() const;
  void write(FILE* file) const;
};

struct TMatrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  void setIdentity();
  void copyFrom(const TMatrix4& source) { *this = source; }
  // M := A * M.
  void applyAfter(const TMatrix4& a);
  // M := T(x, y, z) * M.
  void translate(float x, float y, float z);
  // M := S(sx, sy, sz) * M.
  void scale(float sx, float sy, float sz);
  // M := Rz(az) * Ry(ay) * Rx(ax) * M, angles in degrees.
  void rotateEuler(float ax, float ay, float az);
  // Sets the matrix to the rotation of q (no normalisation; q is taken as unit length).
  void setFromQuaternion(const TQuaternion& q);
  void transformPoint(TVector3& v) const;
  void transformPoint(const TVector3& in, TVector3& out) const;
  // Writes the transformed in into the second vector of a pair (a line segment's end).
  void transformPoint(const TVector3& in, TVector3 pair[2]) const { transformPoint(in, pair[1]); }
  // Clears the translation and rescales so that the X axis has unit length (unless that
  // length is zero, when the scale stays).
  void normaliseScale();
  // In place; false, and the matrix untouched, when |determinant| < 1e-6.
  bool invert();
  // The matrix with its translation cleared.
  TMatrix4 rotationOnly() const;
  // Four lines of "%.6f %.6f %.6f %.6f\n", one column per line.
  std::string toText() const;
  void write(FILE* file) const;
  // Reads the next four non-empty lines of exactly four numbers each; false on any other
  // line or the end of the text (elements already read stay changed).
  bool read(TTokenLine& tokens, TByteCursor& text);
};

// The turn of points by angle (radians) about a unit axis, right-handed: the textbook rotation
// matrix, no translation.
TMatrix4 axisRotation(const TVector3& axis, float radians);

// The unit quaternion whose matrix (setFromQuaternion) is the rotation part of m, taken with
// the sign that lies nearer to near.
TQuaternion quaternionFromMatrix(const TMatrix4& m, const TQuaternion& near = {});
