// The BVH reader on arbitrary bytes; what it reads is retargeted onto a small skeleton whose
// bone names (B0 to B5) a BVH file may use, and written back out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "animation/Animation.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "animation/ContainerSkeleton.h"
#include "model/Skeleton.h"

namespace {

TSkeletonList& skeletons() {
  static TSkeletonList* list = [] {
    auto* l = new TSkeletonList;
    TContainerSkeleton s;
    s.name = "fuzz";
    s.boneCount = 6;
    for (int i = 0; i < 6; ++i) {
      TContainerSkeleton::Bone b;
      b.name = "B" + std::to_string(i);
      b.parent = i == 0 ? std::string("NULL") : "B" + std::to_string(i - 1);
      b.translation = {0, 0.1f, 0};
      s.bones.push_back(b);
    }
    l->loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain);
    return l;
  }();
  return *list;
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
