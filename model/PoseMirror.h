// Mirroring a pose left to right through a skeleton's mirror links.
//
// Rules:
// - The mirror plane passes through the model origin, across the model axis (x, y or z) along
//   which the bones of the mirror pairs lie furthest apart in the skeleton's rest pose (x for a
//   skeleton without pairs). S is the reflection in that plane.
// - In the mirrored pose each bone b takes the place its partner m(b) had, reflected: its
//   model-space rotation becomes S G(m(b)) C(m(b)), where G is the model-space rotation of the
//   source pose (the product of the pose's rotations from the root down) and
//   C(a) = Grest(a)^T S Grest(m(a)) is the fixed change of frame between a bone and its partner
//   in the rest pose. A bone without a partner (or whose link is not mutual, or whose partner
//   lies beyond the pose's bone count) is its own partner: it is reflected in place. The
//   model-space frame of a root is the model's, with C = S.
// - Each bone's rotation in the pose is the rotation that gives those model-space rotations
//   (its parent's mirrored rotation transposed, times its own), with the sign of w that the
//   partner's source rotation had.
// - The translations of bones 0 and 1 are reflected the same way: t'(b) = C(parent)^T t(m(b)),
//   which for a root is S t(b).
// Consequences: the rest pose of a symmetric skeleton is its own mirror image; for such a
// skeleton every bone's model-space position in the mirrored pose is its partner's position
// reflected in the plane; mirroring twice gives the source pose back (to float precision).
// Bones the skeleton does not have, the morph weights and the owner integers are kept.
#pragma once

#include <array>

#include "model/Pose.h"

class TSkeletonList;

class TPoseMirror {
 public:
  using TMatrix3 = std::array<double, 9>;  // row-major

  // Takes the mirror pairs, the plane and the rest frames of the skeleton; false (and a
  // mirror that leaves poses unchanged) when there is no such skeleton.
  bool build(const TSkeletonList& skeletons, int skeleton);

  // source mirrored into out (out may be source).
  void apply(const TPose& source, TPose& out) const;
  void apply(TPose& pose) const { apply(pose, pose); }

  // The partner of a bone (itself when it has none), -1 outside the skeleton.
  int partner(int bone) const { return bone >= 0 && bone < bones_ ? partner_[bone] : -1; }
  // 0, 1 or 2: the model axis across which the plane lies.
  int axis() const { return axis_; }
  int boneCount() const { return bones_; }

 private:
  int bones_ = 0;
  int axis_ = 0;
  std::array<int, kMaxBones> partner_{};
  std::array<int, kMaxBones> parent_{};
  // C(a) for every bone with its partner, and with itself (a partner the pose lacks), and S.
  std::array<TMatrix3, kMaxBones> change_{};
  std::array<TMatrix3, kMaxBones> selfChange_{};
  TMatrix3 reflection_{};
};
