// Reaching with a hand or a foot: two-bone inverse kinematics on the figure's limbs.
//
// A limb is the end joint (a hand or a foot), its parent (the forearm or the shin) and its
// grandparent (the upper arm or the thigh). The middle joint is a hinge: it turns only about
// an axis fixed in the upper bone, found from the skeleton's rest pose so that an elbow bends
// the forearm forwards (+Z, where the figure faces) and a knee bends the shin backwards. The
// bend stays between straight and nearly folded, so a joint never bends backwards. The upper
// bone then swings by the smallest turn that points the limb at the target, which keeps the
// elbow or knee in the plane of the limb.
//
// Positions are in the figure's own model space (no placement), the space of the bone
// matrices computed without extra matrices.
#pragma once

#include "model/Math.h"
#include "model/Pose.h"

class TSkeletonList;

struct TLimb {
  int upper = -1;   // upper arm or thigh
  int middle = -1;  // forearm or shin
  int end = -1;     // hand or foot
  bool leg = false;
};

struct TReachResult {
  bool reached = false;    // the end joint is within 1 mm of the target
  bool stretched = false;  // the target lies beyond the limb's full stretch
  float distance = 0;      // from the end joint to the target, after the reach
  TVector3 end;            // where the end joint is after the reach
};

// The largest bend of a middle joint, in degrees.
inline constexpr float kLimbMaxBend = 170.0f;
// A target closer than this to the end joint counts as reached.
inline constexpr float kReachTolerance = 0.001f;

// The limb that ends at a hand or foot joint (its name holds HAND or FOOT); false for any
// other joint, or one without a parent and grandparent.
bool findLimb(const TSkeletonList& skeletons, int skeleton, int joint, TLimb& limb);

// The model-space position of one joint in the pose.
TVector3 jointPosition(TSkeletonList& skeletons, int skeleton, const TPose& pose, int joint);

// Turns the limb's upper and middle joints so that its end joint reaches the target, or
// comes as near it as the limb allows.
TReachResult reachJoint(TSkeletonList& skeletons, int skeleton, TPose& pose, const TLimb& limb,
                        const TVector3& target);

// The bend of the limb's middle joint about its hinge, in degrees (0 straight, positive the
// way the joint bends).
float limbBend(TSkeletonList& skeletons, int skeleton, const TPose& pose, const TLimb& limb);

// The two feet of a human skeleton ("L_FOOT", "R_FOOT"); -1 where one is missing.
void findFeet(const TSkeletonList& skeletons, int skeleton, int feet[2]);

// Puts both feet back where they stood in the pose before (the pose before the pelvis moved),
// in place and in turn, by reaching with the legs. When the whole figure moved too, moved
// takes the figure's old model space into its new one (the new placement's inverse after the
// old placement), so that the feet stay where they stood in the world.
void pinFeet(TSkeletonList& skeletons, int skeleton, TPose& pose, const TPose& before,
             const int feet[2], const TMatrix4* moved = nullptr);

// The three angles (degrees, about x, y and z) whose joint slider rotation gives q.
TVector3 sliderAngles(const TQuaternion& q);
