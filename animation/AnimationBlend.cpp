/*
 * Clamps the weight, records undo for an existing static pose, then hands setStaticPose either the
 * target itself or a blend with the current pose.
 */
#include "animation/AnimationBlend.h"

#include <algorithm>

#include "animation/Animation.h"
#include "poselib/PoseBlend.h"

bool applyBlendedPose(TAnimation& animation, const TPose& shown, const TPose& target, float weight,
                      const char* mask, const std::function<void()>& recordUndo) {
  const float w = std::clamp(weight, 0.0f, 1.0f);
  if (!(w > 0)) return false;
  const bool wasStatic = animation.kind == TAnimation::kStaticPose && animation.frameCount >= 1 &&
                         animation.frames == &animation.ownFrames;
  // Runs before setStaticPose, while frame 0 still holds the pose that undo must restore.
  if (wasStatic && animation.beginPoseChange(0) && recordUndo) recordUndo();
  if (w >= 1) {
    animation.setStaticPose(target, mask);
    return true;
  }
  // An index outside the clip gives nullptr, and the blend then starts from shown.
  const TPose* current = nullptr;
  if (animation.kind == TAnimation::kKeyframes)
    current = animation.frame(animation.selectedKey);
  else if (animation.kind == TAnimation::kCfp)
    current = animation.frame(animation.selectedTime);
  else
    current = animation.frame(0);
  TPose blended;
  blendPose(current ? *current : shown, target, w, mask, blended);
  // The blend has already taken the mask, so its result is copied whole.
  animation.setStaticPose(blended, nullptr);
  animation.unchanged = false;
  return true;
}
