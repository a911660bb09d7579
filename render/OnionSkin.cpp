/*
 * Picks the stored poses on either side of the moment shown and copies them into the caller's
 * array, returning how many were filled.
 */
#include "render/OnionSkin.h"

#include "animation/Animation.h"

int onionPoses(const TAnimation& animation, int frames, TPose out[2]) {
  const int shown = (animation.currentTime + TAnimation::kFrameMs / 2) / TAnimation::kFrameMs;
  int count = 0;
  if (animation.kind == TAnimation::kKeyframes && animation.frameCount >= 2) {
    const int last = animation.frameCount - 1;
    int at = shown;
    if (animation.bounce && at > animation.frame(last)->owner[0]) {
      // With the last key at 10 and a length of 20 frames, frame 13 on the way back shows 20 - 13
      // = 7.
      at = animation.length / TAnimation::kFrameMs - at;
    }
    const TPose* before = nullptr;
    const TPose* after = nullptr;
    for (int k = 0; k <= last; ++k) {
      const TPose* key = animation.frame(k);
      // Relies on keys in ascending time; a key exactly at the frame shown is neither neighbour.
      if (key->owner[0] < at) before = key;
      if (key->owner[0] > at && !after) after = key;
    }
    if (before) out[count++].copy(*before, true);
    if (after) out[count++].copy(*after, true);
    return count;
  }
  if (animation.kind == TAnimation::kCfp && frames > 0) {
    // Widened so that a large offset cannot overflow int.
    const int64_t near[2] = {static_cast<int64_t>(shown) - frames,
                             static_cast<int64_t>(shown) + frames};
    for (int64_t f : near) {
      const TPose* pose =
          f >= 0 && f < animation.frameCount ? animation.frame(static_cast<int>(f)) : nullptr;
      if (pose) out[count++].copy(*pose, true);
    }
  }
  return count;
}
