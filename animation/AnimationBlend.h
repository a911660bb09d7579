// Applying a library pose at a weight to an animation (see poselib/PoseBlend.h for the blend).
//
// applyBlendedPose blends on an animation as "Select Pose" does: the result becomes the
// static pose. At w = 1 it is that command's own step (the plain apply); at w = 0 nothing
// changes. The current pose is the selected key (keyframes), the edited frame (CFP), frame 0
// (a static pose), or `shown` when the animation has none. On an animation that is already
// a static pose the change is put on the undo list first (recordUndo).
#pragma once

#include <functional>

#include "model/Pose.h"

class TAnimation;

// false when nothing changed.
bool applyBlendedPose(TAnimation& animation, const TPose& shown, const TPose& target, float weight,
                      const char* mask, const std::function<void()>& recordUndo = {});
