/*
 * Reflects a pose in a skeleton's mirror plane by way of model-space rotation matrices. build runs
 * first and stores the bone pairs, parents, plane and fixed frame changes; apply only reads them,
 * so one build serves many poses. apply multiplies the rotations down from the root, swaps and
 * reflects them, then takes each parent's rotation out again to get back to quaternions. In a
 * product of two matrices the right-hand one acts first.
 */
#include "model/PoseMirror.h"

#include <algorithm>
#include <cmath>

#include "model/Skeleton.h"

namespace {

using TMatrix3 = TPoseMirror::TMatrix3;

TMatrix3 identity() {
  return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

TMatrix3 multiply(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  return r;
}

TMatrix3 transpose(const TMatrix3& a) {
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

// The rotation the program's quaternion conversion gives (row r, column c is element 4c + r
// of the column-major matrix).
TMatrix3 rotationOf(const TQuaternion& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
          2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
          2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
}

// The inverse of rotationOf for a rotation matrix. That conversion is the transpose of the
// textbook one, so the textbook quaternion of r is the conjugate of the one wanted.
TQuaternion quaternionOf(const TMatrix3& r) {
  double w, x, y, z;
  // Each branch divides by four times one component, chosen so that it is not near zero. A half
  // turn about x has the diagonal 1, -1, -1 and trace -1, so the second branch runs with s = 4 and
  // x = 1.
  const double trace = r[0] + r[4] + r[8];
  if (trace > 0) {
    const double s = std::sqrt(trace + 1) * 2;
    w = s / 4, x = (r[7] - r[5]) / s, y = (r[2] - r[6]) / s, z = (r[3] - r[1]) / s;
  } else if (r[0] > r[4] && r[0] > r[8]) {
    const double s = std::sqrt(1 + r[0] - r[4] - r[8]) * 2;
    w = (r[7] - r[5]) / s, x = s / 4, y = (r[1] + r[3]) / s, z = (r[2] + r[6]) / s;
  } else if (r[4] > r[8]) {
    const double s = std::sqrt(1 + r[4] - r[0] - r[8]) * 2;
    w = (r[2] - r[6]) / s, x = (r[1] + r[3]) / s, y = s / 4, z = (r[5] + r[7]) / s;
  } else {
    const double s = std::sqrt(1 + r[8] - r[0] - r[4]) * 2;
    w = (r[3] - r[1]) / s, x = (r[2] + r[6]) / s, y = (r[5] + r[7]) / s, z = s / 4;
  }
  const double length = std::sqrt(w * w + x * x + y * y + z * z);
  // The negated test also catches a length that is not a number.
  if (!(length > 0)) return TQuaternion{};
  return TQuaternion{static_cast<float>(w / length), static_cast<float>(-x / length),
                     static_cast<float>(-y / length), static_cast<float>(-z / length)};
}

TVector3 times(const TMatrix3& m, const TVector3& v) {
  const double x = v.x, y = v.y, z = v.z;
  return {static_cast<float>(m[0] * x + m[1] * y + m[2] * z),
          static_cast<float>(m[3] * x + m[4] * y + m[5] * z),
          static_cast<float>(m[6] * x + m[7] * y + m[8] * z)};
}

}  // namespace

bool TPoseMirror::build(const TSkeletonList& skeletons, int skeleton) {
  // Cleared before the lookup, so that after a failed build apply finds no bones and passes poses
  // through.
  bones_ = 0;
  axis_ = 0;
  reflection_ = identity();
  reflection_[0] = -1;
  const TSkeleton* s = skeletons.skeleton(skeleton);
  if (!s || s->boneCount <= 0) return false;
  bones_ = std::min<int>(s->boneCount, kMaxBones);
  for (int b = 0; b < bones_; ++b) {
    const int p = s->bones[b].parent;
    parent_[b] = p >= 0 && p < bones_ && p != b ? p : -1;
    const int m = skeletons.mirrorBone(skeleton, b);
    // A link counts only when it points back, so following partner_ twice returns to the same
    // bone; apply relies on this when it pairs a bone with its partner's change of frame.
    partner_[b] = m >= 0 && m < bones_ && skeletons.mirrorBone(skeleton, m) == b ? m : b;
  }
  // Rest frames and positions in model space; the chain walk is bounded in case the
  // parents do not form a tree.
  std::array<TMatrix3, kMaxBones> rest{};
  std::array<TVector3, kMaxBones> position{};
  for (int b = 0; b < bones_; ++b) {
    TMatrix3 g = rotationOf(s->bones[b].rotation);
    TVector3 at = s->bones[b].translation;
    int steps = 0;
    // Each ancestor's turn and shift goes on the outside of what is there. Without turns, a bone
    // at (0, 2, 0) under a parent at (0, 5, 0) ends at (0, 7, 0).
    for (int f = parent_[b]; f >= 0 && steps < kMaxBones; f = parent_[f], ++steps) {
      const TMatrix3 rf = rotationOf(s->bones[f].rotation);
      const TVector3 turned = times(rf, at);
      const TVector3& tf = s->bones[f].translation;
      at = {turned.x + tf.x, turned.y + tf.y, turned.z + tf.z};
      g = multiply(rf, g);
    }
    rest[b] = g;
    position[b] = at;
  }
  double spread[3] = {0, 0, 0};
  for (int b = 0; b < bones_; ++b) {
    const int m = partner_[b];
    if (m == b) continue;
    spread[0] += std::fabs(double(position[b].x) - position[m].x);
    spread[1] += std::fabs(double(position[b].y) - position[m].y);
    spread[2] += std::fabs(double(position[b].z) - position[m].z);
  }
  // The strict comparisons keep the lower axis on a tie, and x when there are no pairs and every
  // sum is 0.
  if (spread[1] > spread[axis_]) axis_ = 1;
  if (spread[2] > spread[axis_]) axis_ = 2;
  reflection_ = identity();
  // The diagonal elements are 0, 4 and 8.
  reflection_[4 * axis_] = -1;
  for (int b = 0; b < bones_; ++b) {
    change_[b] = multiply(transpose(rest[b]), multiply(reflection_, rest[partner_[b]]));
  }
  selfChange_ = {};
  for (int b = 0; b < bones_; ++b) {
    selfChange_[b] = multiply(transpose(rest[b]), multiply(reflection_, rest[b]));
  }
  return true;
}

void TPoseMirror::apply(const TPose& source, TPose& out) const {
  const int n = std::min(source.boneCount(), bones_);
  if (n <= 0) {
    if (&out != &source) out.copy(source, true);
    return;
  }
  // The partner within this pose, and the change of frame that goes with it.
  auto partnerIn = [&](int b) { return partner_[b] < n ? partner_[b] : b; };
  // change_ leads to the skeleton's partner, so it fits only while the pose has that partner;
  // otherwise the bone is reflected in place with selfChange_.
  auto changeOf = [&](int a) { return partnerIn(a) == partner_[a] ? change_[a] : selfChange_[a]; };
  auto parentIn = [&](int b) { return parent_[b] < n ? parent_[b] : -1; };

  std::array<TMatrix3, kMaxBones> global{};
  for (int b = 0; b < n; ++b) {
    TMatrix3 g = rotationOf(source.rotation(b));
    int steps = 0;
    for (int f = parentIn(b); f >= 0 && steps < kMaxBones; f = parentIn(f), ++steps) {
      g = multiply(rotationOf(source.rotation(f)), g);
    }
    global[b] = g;
  }
  std::array<TMatrix3, kMaxBones> mirrored{};
  for (int b = 0; b < n; ++b) {
    const int m = partnerIn(b);
    // The second reflection, inside the change of frame, restores the handedness, so the result is
    // a proper rotation as quaternionOf needs. For the rest pose the product comes down to
    // rest[b].
    mirrored[b] = multiply(reflection_, multiply(global[m], changeOf(m)));
  }
  std::array<TQuaternion, kMaxBones> rotations{};
  for (int b = 0; b < n; ++b) {
    const int p = parentIn(b);
    // The transpose of a rotation is its inverse, so this removes the parent's mirrored rotation
    // and leaves the bone's own.
    const TMatrix3 local = p >= 0 ? multiply(transpose(mirrored[p]), mirrored[b]) : mirrored[b];
    TQuaternion q = quaternionOf(local);
    // q and -q are the same rotation; the sign is matched because quaternionOf chooses it without
    // regard to the source.
    if ((q.w < 0) != (source.rotation(partnerIn(b)).w < 0)) q = {-q.w, -q.x, -q.y, -q.z};
    rotations[static_cast<size_t>(b)] = q;
  }
  TVector3 translations[2] = {source.translation(0), source.translation(1)};
  for (int b = 0; b < 2 && b < n; ++b) {
    const int m = partnerIn(b);
    // A pose holds translations for bones 0 and 1 only, so a partner above 1 has none to give and
    // the bone's own is used.
    const TVector3& t = source.translation(m <= 1 ? m : b);
    const int p = parentIn(b);
    translations[b] = p >= 0 ? times(transpose(changeOf(partnerIn(p))), t) : times(reflection_, t);
  }
  // All reading from source is done by now, which is what lets out be the same pose. The copy
  // brings over the bones from n upwards, which the loop below does not set.
  if (&out != &source) out.copy(source, true);
  for (int b = 0; b < n; ++b) out.setRotation(b, rotations[static_cast<size_t>(b)]);
  out.setTranslation(0, translations[0]);
  out.setTranslation(1, translations[1]);
}
