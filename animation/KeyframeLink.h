// The playback, joint-edit and clip operations of an animation that the figures call. They
// belong to the keyframe side of TAnimation, which installs its implementation here; until it
// does, playback gives no pose, edits change nothing and clips are not started.
#pragma once

#include "model/Math.h"
#include "model/Pose.h"

class TAnimation;
class TSkeletonList;
struct TCatalogueChannels;

class TKeyframeLink {
 public:
  virtual ~TKeyframeLink() = default;
  // Advances playback by the elapsed milliseconds. True when it gives a pose (into pose);
  // jump is the jump time, or -1 when playback went on normally.
  virtual bool step(TAnimation& animation, int elapsedMs, TPose& pose, int& jump) = 0;
  // Sets the current time when the expected length is -1 or equals the length; always clears
  // the trim limits.
  virtual void setTime(TAnimation& animation, int ms, int expectedLength) = 0;
  // True when an edit of the joint at this time and spread starts a new change.
  virtual bool beginEdit(TAnimation& animation, const TSkeletonList& skeletons, int skeleton,
                         int joint, int time, int before, int after) = 0;
  virtual void applyJointEdit(TAnimation& animation, int joint, const TQuaternion& change, int time,
                              int before, int after) = 0;
  // Makes the animation a clip of the source's frames.
  virtual void viewClip(TAnimation& animation, bool asKeyframe, int lengthFrames,
                        TAnimation* source, const TCatalogueChannels& descriptor) = 0;
  virtual void saveClipState(TAnimation& animation) = 0;
  virtual void restoreClipState(TAnimation& animation) = 0;
};

inline TKeyframeLink*& keyframeLink() {
  static TKeyframeLink* link = nullptr;
  return link;
}
