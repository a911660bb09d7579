// The BVH reader on arbitrary bytes; what it reads is retargeted onto the small skeleton of the
// skill targets, whose bone names (B0 to B5) a BVH file may use, and written back out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "animation/Animation.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "fuzz/SkillSkeleton.h"

namespace {

// The retarget computes the bones' places: the list (made writable) is taken as such.
TSkeletonList& skeletons() {
  return const_cast<TSkeletonList&>(fuzzSkeletons());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBvhMotion motion;
  if (readBvh(std::span<const uint8_t>(data, size), motion) != nullptr) return 0;
  if (motion.values.size() != static_cast<size_t>(motion.frames) * motion.channelCount) {
    __builtin_trap();
  }
  (void)bvhText(motion);
  TAnimation animation;
  if (bvhToAnimation(motion, nullptr, skeletons(), 0, animation) == nullptr) {
    TBvhMotion out;
    (void)posesToBvh(animationPoses(animation), skeletons(), 0, out);
  }
  return 0;
}
