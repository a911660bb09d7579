/*
 * Prepares an animation's frame store for loading, finds the frames of the current clip and cuts
 * CFP frames down to the trim limits. The kind must be set before reset, which uses it to choose
 * between emptying the store and appending to it. Frame lookups then add firstFrame, so callers
 * count from 0 within the clip.
 */
#include "animation/Animation.h"

#include "model/Skeleton.h"

bool TAnimation::reset(int count) {
  unchanged = true;
  length = 0;
  bounce = false;
  trimStart = -1;
  trimEnd = -1;
  currentTime = 0;
  selectedKey = 0;
  selectedTime = 0;
  editJoint = 0;
  // An undo record of the frames before stands for other frames now.
  hasRecordedRegion = false;
  name.clear();
  cfpPath.clear();
  frames = &ownFrames;
  if (kind == kKeyframeClip || kind == kCfpClip) {
    if (count < 0) ownFrames.clear();
    // With 10 frames stored, reset(5) on a clip gives firstFrame 10 and frameCount 5.
    firstFrame = ownFrames.frameCount();
  } else {
    ownFrames.clear();
    firstFrame = 0;
  }
  const bool ok = count <= 0 || ownFrames.addFrames(count);
  frameCount = ownFrames.frameCount() - firstFrame;
  return ok;
}

TPose* TAnimation::frame(int f) {
  if (f < 0 || f >= frameCount || !frames) return nullptr;
  return frames->frame(firstFrame + f);
}

void TAnimation::resetToRestFrame(const TSkeletonList& skeletons, int skeleton, int count) {
  reset(count);
  for (int f = 0; f < frameCount; ++f) {
    TPose* pose = frame(f);
    if (!skeletons.restPose(skeleton, *pose)) pose->clear();
  }
}

const char* TAnimation::trim() {
  if (kind != kCfp || ownFrames.frameCount() == 0) return animation_messages::kOnlyCfp;
  if (trimStart == -1) return animation_messages::kNoTrim;

  const int last = ownFrames.frameCount() - 1;
  // A limit past the end falls back to the last frame.
  int s = trimStart / kFrameMs < last ? trimStart / kFrameMs : last;
  int e = trimEnd / kFrameMs < last ? trimEnd / kFrameMs : last;
  if (s < 0) s = 0;
  if (e < 0) e = 0;
  if (e < s) {
    // The range wraps past the end: frames 0 to e follow the last frame.
    const int oldCount = ownFrames.frameCount();
    // With 10 frames, s = 8 and e = 2, frames 0 to 2 are copied to 10 to 12 and e becomes 12; five
    // frames remain.
    if (!ownFrames.addFrames(e + 1)) {
      ownFrames.dropFrames(ownFrames.frameCount() - oldCount);
      return animation_messages::kNoMemory;
    }
    for (int f = 0; f <= e; ++f) ownFrames.frame(oldCount + f)->copy(*ownFrames.frame(f), false);
    e = ownFrames.frameCount() - 1;
  }
  if (s > 0) {
    // Going upwards reads each source frame before a later copy overwrites it.
    for (int f = 0; f <= e - s; ++f) ownFrames.frame(f)->copy(*ownFrames.frame(s + f), false);
  }
  ownFrames.dropFrames(ownFrames.frameCount() - (e - s + 1));

  unchanged = false;
  bounce = false;
  length = ownFrames.frameCount() * kFrameMs;
  trimStart = -1;
  trimEnd = -1;
  frames = &ownFrames;
  firstFrame = 0;
  frameCount = ownFrames.frameCount();
  name.clear();
  cfpPath.clear();
  currentTime = 0;
  return nullptr;
}
