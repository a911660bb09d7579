/*
 * Solves a three-joint limb in closed form, without iterating. Every solve takes the hinge axis
 * from the rest pose, computes the bone matrices of the current pose, bends the middle joint to
 * get the distance right and then swings the upper bone to get the direction right. Rotations are
 * changed in model space and converted back to each bone's local quaternion. The matrix set is a
 * snapshot, so it has to be computed again after a bone turns and before it is read for the next
 * step. Pinning the feet runs the same solve for each leg and then restores the foot's own turn.
 */
#include "model/LimbReach.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "model/Skeleton.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TVector3 operator-(const TVector3& a, const TVector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVector3 operator*(const TVector3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float dot(const TVector3& a, const TVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVector3 cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const TVector3& a) {
  return std::sqrt(dot(a, a));
}
// Leaves a vector shorter than 1e-6 as it is and returns false, so that the caller can choose
// another axis instead of dividing by almost nothing.
bool normalise(TVector3& a) {
  const float l = length(a);
  if (l < 1e-6f) return false;
  a = a * (1.0f / l);
  return true;
}

TVector3 origin(const TMatrix4& m) {
  return {m.m[12], m.m[13], m.m[14]};
}

// The rotation part of a matrix applied to a direction.
TVector3 turn(const TMatrix4& m, const TVector3& v) {
  return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
          m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}

// For a pure rotation this is the inverse. Only the 3x3 part is taken, so any translation is
// dropped.
TMatrix4 transposed(const TMatrix4& m) {
  TMatrix4 t;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) t.m[4 * c + r] = m.m[4 * r + c];
  }
  return t;
}

// Turns bone b by the model-space turn d (the bone's children follow).
void turnBone(const TBoneMatrixSet& set, const TSkeletonList& skeletons, int skeleton, TPose& pose,
              int b, const TMatrix4& d) {
  // A root bone has no parent, and the identity then stands in for the parent's rotation.
  const TBoneRecord* bone = skeletons.bone(skeleton, b);
  TMatrix4 parent;
  if (bone && bone->parent >= 0 && bone->parent < set.boneCount) {
    parent = set.rotations[bone->parent];
  }
  // local' = parent^T d parent local
  TMatrix4 local;
  // Each applyAfter multiplies on the left, so the calls run through the formula from right to
  // left: into model space, the turn, and back into the parent's frame.
  local.setFromQuaternion(pose.rotation(b));
  local.applyAfter(parent);
  local.applyAfter(d);
  local.applyAfter(transposed(parent));
  pose.setRotation(b, quaternionFromMatrix(local, pose.rotation(b)));
}

void computeSet(TSkeletonList& skeletons, int skeleton, const TPose& pose, TBoneMatrixSet& set) {
  skeletons.allBoneTransforms(set, skeleton, pose, false);
}

bool nameHas(const char* name, const char* part) {
  if (!name) return false;
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(part) != std::string::npos;
}

// The hinge axis of the middle joint, in the upper bone's own frame: from the rest pose, the
// axis about which the limb's lower bone turns from the upper bone's line towards the side
// the joint bends to.
TVector3 hingeInUpper(TSkeletonList& skeletons, int skeleton, const TLimb& limb) {
  TPose rest;
  skeletons.restPose(skeleton, rest);
  TBoneMatrixSet set;
  computeSet(skeletons, skeleton, rest, set);
  const TVector3 a = origin(set.bones[limb.upper]), b = origin(set.bones[limb.middle]);
  const TVector3 bendTowards{0, 0, limb.leg ? -1.0f : 1.0f};
  // For a leg hanging along -Y, (0,-1,0) x (0,0,-1) gives +X; for a hanging arm the bend side is
  // +Z and the axis is -X. The fallback below uses the same two axes when the bone lies along Z
  // and the product vanishes.
  TVector3 h = cross(b - a, bendTowards);
  if (!normalise(h)) h = {limb.leg ? 1.0f : -1.0f, 0, 0};
  // Stored in the upper bone's frame, the axis can be carried into any pose by that pose's
  // rotation of the bone, as limbFrame does.
  return turn(transposed(set.rotations[limb.upper]), h);
}

struct TLimbFrame {
  TVector3 a, b, c, hinge;
};

TLimbFrame limbFrame(const TBoneMatrixSet& set, const TLimb& limb, const TVector3& hingeLocal) {
  TLimbFrame f;
  f.a = origin(set.bones[limb.upper]);
  f.b = origin(set.bones[limb.middle]);
  f.c = origin(set.bones[limb.end]);
  f.hinge = turn(set.rotations[limb.upper], hingeLocal);
  normalise(f.hinge);
  return f;
}

// The signed angle from u to v about the axis h, both taken perpendicular to h.
float angleAbout(const TVector3& u, const TVector3& v, const TVector3& h) {
  // Parts along the axis are removed first. Sine and cosine then carry the same length factor, so
  // atan2 needs no unit vectors: from X to Y about Z gives atan2(1, 0), 90 degrees.
  const TVector3 up = u - h * dot(u, h), vp = v - h * dot(v, h);
  return std::atan2(dot(h, cross(up, vp)), dot(up, vp));
}

}  // namespace

// The limb is filled in only after all the checks have passed, so a false return leaves it
// unchanged.
bool findLimb(const TSkeletonList& skeletons, int skeleton, int joint, TLimb& limb) {
  const TBoneRecord* end = skeletons.bone(skeleton, joint);
  const char* endName = skeletons.boneName(skeleton, joint);
  if (!end || end->parent < 0 || !(nameHas(endName, "HAND") || nameHas(endName, "FOOT"))) {
    return false;
  }
  const TBoneRecord* middle = skeletons.bone(skeleton, end->parent);
  if (!middle || middle->parent < 0) return false;
  limb.end = joint;
  limb.middle = end->parent;
  limb.upper = middle->parent;
  limb.leg = false;
  for (int b : {limb.end, limb.middle, limb.upper}) {
    const char* name = skeletons.boneName(skeleton, b);
    if (nameHas(name, "FOOT") || nameHas(name, "LEG") || nameHas(name, "TOE")) limb.leg = true;
  }
  return true;
}

TVector3 jointPosition(TSkeletonList& skeletons, int skeleton, const TPose& pose, int joint) {
  TMatrix4 matrix, rotation;
  skeletons.boneTransform(joint, skeleton, pose, false, nullptr, nullptr, nullptr, matrix,
                          rotation);
  return origin(matrix);
}

float limbBend(TSkeletonList& skeletons, int skeleton, const TPose& pose, const TLimb& limb) {
  TBoneMatrixSet set;
  computeSet(skeletons, skeleton, pose, set);
  const TLimbFrame f = limbFrame(set, limb, hingeInUpper(skeletons, skeleton, limb));
  return angleAbout(f.b - f.a, f.c - f.b, f.hinge) * 180.0f / kPi;
}

// The bend comes first because the swing turns the limb as a whole and cannot alter the distance
// between its ends. An index outside the skeleton returns the default result and leaves the pose
// alone.
TReachResult reachJoint(TSkeletonList& skeletons, int skeleton, TPose& pose, const TLimb& limb,
                        const TVector3& target) {
  TReachResult result;
  const int bones = skeletons.boneCount(skeleton);
  if (limb.upper < 0 || limb.middle < 0 || limb.end < 0 || limb.upper >= bones ||
      limb.middle >= bones || limb.end >= bones) {
    return result;
  }
  const TVector3 hingeLocal = hingeInUpper(skeletons, skeleton, limb);
  TBoneMatrixSet set;
  computeSet(skeletons, skeleton, pose, set);
  TLimbFrame f = limbFrame(set, limb, hingeLocal);

  // 1. The hinge bend that gives the distance from the upper joint to the target.
  const TVector3 u = f.b - f.a, v = f.c - f.b, h = f.hinge;
  const TVector3 up = u - h * dot(u, h), vp = v - h * dot(v, h);
  const float q = length(up), p = length(vp);
  const float l1 = length(u), l2 = length(v);
  const float along = dot(u, h) * dot(v, h);
  const float d = length(target - f.a);
  // When a bone is almost parallel to the hinge, bending does not change the reach and the
  // division below would fail, so only the swing is done.
  if (q > 1e-6f && p > 1e-6f) {
    const float maxBend = kLimbMaxBend * kPi / 180.0f;
    const float farthest = l1 * l1 + l2 * l2 + 2 * along + 2 * q * p;
    result.stretched = d * d > farthest;
    // The law of cosines, with the parts along the hinge taken out since bending leaves them
    // alone. Bones of 3 and 4 square to the hinge with a target at 5 give (25 - 9 - 16) / 24 = 0,
    // a bend of 90 degrees; full stretch is at 7.
    float cosBend = (d * d - l1 * l1 - l2 * l2 - 2 * along) / (2 * q * p);
    // Keeps acos from returning NaN. A target too far gives 1 and a straight limb; one too near
    // gives -1, which the bend limit then cuts to 170 degrees.
    cosBend = std::clamp(cosBend, -1.0f, 1.0f);
    const float bend = std::clamp(std::acos(cosBend), 0.0f, maxBend);
    const float now = angleAbout(u, v, h);
    turnBone(set, skeletons, skeleton, pose, limb.middle, axisRotation(h, bend - now));
    computeSet(skeletons, skeleton, pose, set);
    f = limbFrame(set, limb, hingeLocal);
  }

  // 2. The smallest swing of the upper bone that points the limb at the target.
  const TVector3 e = f.c - f.a, t = target - f.a;
  TVector3 axis = cross(e, t);
  const float sine = length(axis), cosine = dot(e, t);
  // A limb already in line with the target has no axis and needs no swing. With the target exactly
  // behind, the cross product also vanishes but the cosine is negative, and a half turn about the
  // hinge is made.
  if (normalise(axis) || cosine < 0) {
    if (sine < 1e-9f) axis = f.hinge;
    turnBone(set, skeletons, skeleton, pose, limb.upper,
             axisRotation(axis, std::atan2(sine, cosine)));
  }
  result.end = jointPosition(skeletons, skeleton, pose, limb.end);
  result.distance = length(target - result.end);
  result.reached = result.distance <= kReachTolerance;
  return result;
}

void findFeet(const TSkeletonList& skeletons, int skeleton, int feet[2]) {
  feet[0] = skeletons.boneIndex(skeleton, "L_FOOT");
  feet[1] = skeletons.boneIndex(skeleton, "R_FOOT");
}

void pinFeet(TSkeletonList& skeletons, int skeleton, TPose& pose, const TPose& before,
             const int feet[2], const TMatrix4* moved) {
  TBoneMatrixSet was;
  computeSet(skeletons, skeleton, before, was);
  // The turn part of the move, without the figure's height scale.
  TMatrix4 movedTurn;
  if (moved) movedTurn.setFromQuaternion(quaternionFromMatrix(*moved));
  for (int k = 0; k < 2; ++k) {
    TLimb limb;
    if (feet[k] < 0 || !findLimb(skeletons, skeleton, feet[k], limb)) continue;
    TVector3 place = origin(was.bones[limb.end]);
    TMatrix4 turned = was.rotations[limb.end];
    if (moved) {
      moved->transformPoint(place);
      turned.applyAfter(movedTurn);
    }
    reachJoint(skeletons, skeleton, pose, limb, place);
    // The foot keeps its turn: its own rotation undoes what the leg's new turn did to it.
    TBoneMatrixSet now;
    computeSet(skeletons, skeleton, pose, now);
    // A bone's model rotation is its parent's times its own, so the parent's inverse times the
    // wanted turn gives the local one. The parent's rotation must be the one after the reach.
    TMatrix4 local = turned;
    local.applyAfter(transposed(now.rotations[limb.middle]));
    pose.setRotation(limb.end, quaternionFromMatrix(local, pose.rotation(limb.end)));
  }
}

TVector3 sliderAngles(const TQuaternion& q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float toDegrees = 180.0f / kPi;
  const float ax = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
  // Rounding can push the product just past 1, where asin would give NaN. The y angle thus stays
  // within -90 to 90, while x and z cover the full circle.
  const float ay = std::asin(std::clamp(2 * (w * y - z * x), -1.0f, 1.0f));
  const float az = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
  return {ax * toDegrees, ay * toDegrees, az * toDegrees};
}
