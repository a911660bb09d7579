// The binary skill container reader on arbitrary bytes, in the mode the first byte picks:
// read skeleton, list skills, read a selected skill, or load a skeleton into a list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "animation/BcfReader.h"
#include "animation/ContainerSkeleton.h"
#include "model/Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  TBcfReader reader;
  size_t total = 0;
  switch (mode) {
    case 0:
      if (reader.readSkeleton(bytes)) {
        for (int b = 0; b < reader.boneCount(); ++b) total += reader.bone(b) != nullptr;
      }
      break;
    case 1:
      if (reader.listSkills(bytes)) {
        for (int i = 0; i < reader.names().count(); ++i)
          total += std::strlen(reader.names().nameOrUnknown(i));
      }
      break;
    case 2:
      if (reader.readSkill(bytes, size > 1 ? data[1] % 4 : 0)) {
        total += std::strlen(reader.animationName()) + static_cast<size_t>(reader.frameCount());
        for (int m = 0; m < reader.motionCount(); ++m) {
          total += std::strlen(reader.motionBoneName(m)) + reader.motionTranslated(m) +
                   reader.motionRotated(m);
        }
      }
      break;
    default: {
      TSkeletonList list;
      loadSkeletonFromContainer(list, bytes, nullptr, TSkeletonVariant::kCat);
      total += static_cast<size_t>(list.count());
      break;
    }
  }
  total += std::strlen(reader.errorText());
  return total == 1 ? 0 : 0;
}
