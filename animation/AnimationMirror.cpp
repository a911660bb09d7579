/*
 * Flips poses left to right in place, either all frames of an animation or just its static pose or
 * selected key. TPoseMirror does the work on each pose; the code here picks the frames, extends
 * the rotated channels and clears unchanged.
 */
#include "animation/AnimationMirror.h"

#include "animation/Animation.h"
#include "animation/LoopSeam.h"
#include "model/PoseMirror.h"

namespace {

void addMirroredJoints(TChannelSet& channels, const TPoseMirror& mirror) {
  // Taken before the loop, so partners appended below are not visited themselves; the duplicate
  // check uses the growing count instead.
  const int count = channels.rotatedCount;
  for (int i = 0; i < count; ++i) {
    const int partner = mirror.partner(channels.rotated[i]);
    if (partner < 0) continue;
    bool present = false;
    for (int k = 0; k < channels.rotatedCount; ++k)
      present = present || channels.rotated[k] == partner;
    if (!present) channels.addRotated(static_cast<uint8_t>(partner));
  }
}

}  // namespace

bool canMirrorAnimation(const TAnimation& animation) {
  return playsOwnFrames(animation) && animation.frameCount > 0;
}

bool mirrorAnimation(TAnimation& animation, const TPoseMirror& mirror) {
  if (!canMirrorAnimation(animation)) return false;
  for (int f = 0; f < animation.frameCount; ++f) {
    if (TPose* pose = animation.frame(f)) mirror.apply(*pose);
  }
  if (animation.kind == TAnimation::kCfp || animation.kind == TAnimation::kCfpClip) {
    addMirroredJoints(animation.channels, mirror);
  }
  animation.unchanged = false;
  return true;
}

bool mirrorCurrentPose(TAnimation& animation, const TPoseMirror& mirror,
                       const std::function<void()>& recordUndo) {
  int index = -1;
  if (animation.kind == TAnimation::kStaticPose) index = 0;
  if (animation.kind == TAnimation::kKeyframes) index = animation.selectedKey;
  TPose* pose = index >= 0 ? animation.frame(index) : nullptr;
  if (!pose) return false;
  // Undo data is read from the pose as it stands, so recordUndo must run before mirror.apply
  // overwrites it.
  if (animation.beginPoseChange(index) && recordUndo) recordUndo();
  mirror.apply(*pose);
  animation.unchanged = false;
  return true;
}
