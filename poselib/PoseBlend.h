// Applying a library pose at a weight: the current pose turned part of the way towards it.
//
// Rules of blendPose (weight w, clamped to 0..1; mask the joint mask of a subset, or none):
// - w = 0 gives the current pose unchanged.
// - w = 1 gives exactly what the plain apply of the pose gives to a static pose: with a mask,
//   the current pose with the mask's translations and joint rotations taken from the library
//   pose; without, a copy of the library pose.
// - Between, each joint the mask names (every joint without a mask) that both poses hold
//   turns by spherical interpolation from the current rotation towards the library's at w,
//   and the translations the mask names move linearly; the bone count, the other joints, the
//   morph weights and the owner integers stay the current pose's.
#pragma once

#include "model/Pose.h"

void blendPose(const TPose& current, const TPose& target, float weight, const char* mask,
               TPose& out);
// The joints and translations of the blend in place: those the mask names (without a mask,
// both translations and every joint both poses hold) turned and moved towards the target at
// w, taken exactly at w >= 1; nothing else of the pose changes.
void blendMasked(TPose& pose, const TPose& target, float weight, const char* mask);
