#include "poselib/PoseBlend.h"

#include <algorithm>
#include <cstring>

namespace {

// Character i of the mask is "1" (a mask of none names everything).
bool names(const char* mask, size_t i) {
  return !mask || (std::strlen(mask) > i && mask[i] == '1');
}

}  // namespace

void blendMasked(TPose& pose, const TPose& target, float weight, const char* mask) {
  const float w = std::clamp(weight, 0.0f, 1.0f);
  // Written as a negated test so that a NaN weight also leaves the pose alone.
  if (!(w > 0)) return;
  for (int b = 0; b < 2; ++b) {
    if (!names(mask, 1 + static_cast<size_t>(b))) continue;
    const TVector3 a = pose.translation(b), c = target.translation(b);
    pose.setTranslation(
        b,
        w >= 1 ? c : TVector3{a.x + (c.x - a.x) * w, a.y + (c.y - a.y) * w, a.z + (c.z - a.z) * w});
  }
  // The plain apply with a mask takes every masked joint (setRotation ignores those the pose
  // does not hold); a blend needs both.
  const int joints = w >= 1 && mask ? kMaxBones : std::min(pose.boneCount(), target.boneCount());
  for (int j = 0; j < joints; ++j) {
    if (!names(mask, 3 + static_cast<size_t>(j))) continue;
    TQuaternion q = target.rotation(j);
    if (w < 1) TQuaternion::slerp(q, pose.rotation(j), target.rotation(j), w);
    pose.setRotation(j, q);
  }
}

void blendPose(const TPose& current, const TPose& target, float weight, const char* mask,
               TPose& out) {
  // Working on a copy lets out be the same object as current or target.
  TPose result(current);
  if (weight >= 1 && !mask) {
    result.copy(target, true);
  } else {
    blendMasked(result, target, weight, mask);
  }
  out = std::move(result);
}
