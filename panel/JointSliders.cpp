/*
 * Turns three slider angles into one quaternion, turning about x, then y, then z, and scales
 * slider moves into a vector.
 */
#include "panel/JointSliders.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// The half angle of a slider angle in degrees.
float halfAngle(float degrees) {
  if (degrees < -180) {
    degrees += 360;
  } else if (degrees > 180) {
    degrees -= 360;
  }
  float radians = kPi * degrees / 180;
  // A full turn adds 180 degrees to the half angle, which only flips the quaternion's sign: -90
  // becomes 270, halves to 135 and still means the same rotation.
  if (radians < 0) radians += 2 * kPi;
  return radians / 2;
}

}  // namespace

TQuaternion jointSliderRotation(float x, float y, float z) {
  const float hx = halfAngle(x), hy = halfAngle(y), hz = halfAngle(z);
  const float sx = std::sin(hx), cx = std::cos(hx);
  const float sy = std::sin(hy), cy = std::cos(hy);
  const float sz = std::sin(hz), cz = std::cos(hz);
  TQuaternion q;
  q.w = cx * cy * cz + sx * sy * sz;
  q.x = sx * cy * cz - cx * sy * sz;
  q.y = cx * sy * cz + sx * cy * sz;
  q.z = cx * cy * sz - sx * sy * cz;
  return q;
}

TQuaternion jointSliderMove(float x, float y, float z) {
  TQuaternion v;
  v.w = 0;
  v.x = 2 * x / 180;
  v.y = y / 180;
  v.z = 2 * z / 180;
  return v;
}
