// The text skill container reader on arbitrary bytes, with a skeleton given and chosen by name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "animation/SkillHeader.h"
#include "fuzz/SkillSkeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  TSkillHeader header;
  (void)readSkillHeaderText("/fuzz/a2o-fuzz.cmx", bytes, fuzzSkeletons(), 0, header);
  // No skeleton given: the chooser picks one once the names are known, or none.
  const TSkeletonChooser choose = [](const TSkillHeader& h) {
    return h.animationName.empty() ? -1 : 0;
  };
  if (readSkillHeaderText("/fuzz/a2o-fuzz.cmx", bytes, fuzzSkeletons(), -1, header, choose) ==
      nullptr) {
    if (header.translated.size() > 1000000 || header.rotated.size() > 1000000) __builtin_trap();
  }
  return 0;
}
