// The CFP decoder on arbitrary bytes. The first bytes choose the frame count and the joints
// (unknown ones included); the rest is the CFP stream. What decodes is encoded again and
// must decode back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "fuzz/SkillSkeleton.h"
#include "model/Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int frames = data[0] | ((data[1] & 0x0F) << 8);  // up to 4095
  const int translated = data[2] & 0x03;
  const int rotated = (data[2] >> 2) & 0x0F;
  const bool clip = (data[2] & 0x40) != 0;
  size_t pos = 3;
  TChannelSet set;
  // A joint byte of 7 modulo 8 is an unknown joint.
  auto joint = [](uint8_t byte, int known) {
    return static_cast<uint8_t>(byte % 8 == 7 ? 255 : byte % known);
  };
  for (int j = 0; j < translated && pos < size; ++j) set.addTranslated(joint(data[pos++], 3));
  for (int j = 0; j < rotated && pos < size; ++j) set.addRotated(joint(data[pos++], 6));
  const std::span<const uint8_t> stream(data + pos, size - pos);

  TAnimation a;
  a.kind = clip ? TAnimation::kCfpClip : TAnimation::kCfp;
  a.length = frames * TAnimation::kFrameMs;
  a.channels = set;
  if (a.decodeCfp(stream, fuzzSkeletons(), 0, clip ? &set : nullptr) == nullptr) {
    std::vector<uint8_t> again;
    a.encodeCfp(again);
    TAnimation b;
    b.kind = TAnimation::kCfp;
    b.length = a.length;
    b.channels = a.channels;
    if (b.decodeCfp(again, fuzzSkeletons(), 0) != nullptr) __builtin_trap();
  }
  return 0;
}
