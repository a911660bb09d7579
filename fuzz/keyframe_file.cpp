// Drives the keyframe file reader (.kfd, and .kfe with morph names: the first byte's low
// bit) from arbitrary bytes, loaded as an animation, as a clip appended to another, and with
// sequence names; a loaded animation is then played, edited, saved and converted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "animation/Animation.h"
#include "model/NameTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool morphVariant = data[0] & 1;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  TNameTable morphs;
  TNameTable sequences;

  TAnimation keys;
  if (!keys.loadKeyframes(bytes, morphVariant, "C:\\Anims\\walk.kfd", nullptr, 0, &morphs, false)) {
    int jump = 0;
    for (int ms : {0, 17, 500, 990, 100000}) (void)keys.step(ms, jump);
    keys.selectKeyAt(1);
    (void)keys.editWeightAt();
    const TQuaternion turn{0.9f, 0.1f, 0.2f, 0.3f};
    keys.applyJointEdit(1, turn, 1, -1, -1);
    keys.addKey(1, nullptr, nullptr);
    std::string text;
    keys.keyframeText(text, nullptr, 0);
    // Conversion allocates a frame per frame of the span: only for spans a file might hold.
    if (keys.length / TAnimation::kFrameMs <= 20000 && !keys.convertToCfp()) {
      keys.applyJointEdit(-1, turn, 50, 50, 50);
      keys.keyframeText(text, nullptr, 5);
    }
  }

  TAnimation clips;
  clips.kind = TAnimation::kKeyframeClip;
  clips.loadKeyframes(bytes, morphVariant, "walk.kfd", nullptr, 0, &morphs, true);
  clips.loadKeyframes(bytes, morphVariant, "run.kfd", nullptr, 0, &morphs, true, &sequences);
  TAnimation view;
  const TClipDescriptor clip = clips.clipDescriptor();
  view.viewClip(true, 30, &clips, &clip);
  int jump = 0;
  (void)view.step(400, jump);
  return 0;
}
