// Loop seams: how far an animation meant to loop jumps from its last frame back to its
// first, and mending that jump.
//
// - The frames are those playback shows, one per 33 ms: a CFP animation's frames, or a
//   keyframe animation's keys interpolated at every frame of its length (a bounce played
//   backward in its second half, which therefore ends next to its first frame).
// - The distance of two poses, per joint both hold: the rotation between them in degrees
//   (2 acos |a.b| of the unit quaternions), and for joints 0 and 1 the distance between
//   their translations. The worst joint is the one that turns most; when none turns, the
//   translated joint that moves most; -1 when the poses agree.
// - Mending with N frames blends each of the last N frames towards the first frame: the k-th
//   of them (k = 1..N, N at most the frame count - 1) with the weight w = 3u^2 - 2u^3 of
//   u = k / N, rotations by spherical interpolation and translations linearly, so the last
//   frame becomes the first frame's pose (w = 1) and the weight rises smoothly from 0 (the
//   blend of a library pose without a subset, blendMasked). A
//   keyframe animation is mended on its keys: a key is added (interpolated, so the motion is
//   unchanged) at the window's start when none is there, and every later key is blended by
//   the weight at its time; a bounce already plays back into its first frame and is left
//   alone.
#pragma once

#include <vector>

#include "model/Pose.h"

class TAnimation;

struct TSeamJoint {
  int joint = 0;
  float degrees = 0;
  float translation = 0;  // joints 0 and 1 only
};

struct TSeamReport {
  std::vector<TSeamJoint> joints;
  int worstJoint = -1;
  float degrees = 0;      // the largest turn of any joint
  float translation = 0;  // the largest move of joint 0 or 1
};

// The rotation between two quaternions, in degrees (0 to 180).
float rotationDegrees(const TQuaternion& a, const TQuaternion& b);
TSeamReport comparePoses(const TPose& a, const TPose& b);

// Whether the animation plays frames of its own that the tools may change: a keyframe
// animation, a CFP animation, or the CFP clip a catalogue load makes (not a clip of a run).
bool playsOwnFrames(const TAnimation& animation);
// Whether mendLoopSeam would mend it: frames of its own, more than one played, and not a
// bounce, which plays back into its first frame and has no seam.
bool seamMendable(const TAnimation& animation);

// The number of frames playback shows (CFP: the clip's frames; keyframes: length / 33 when
// there are at least two keys), and frame n of them into out; false outside.
int playedFrameCount(const TAnimation& animation);
bool playedFrame(const TAnimation& animation, int n, TPose& out);

// The distance from the last played frame to the first.
TSeamReport loopSeam(const TAnimation& animation);
// The largest turn (degrees) and move between neighbouring played frames, the seam not
// counted.
void worstStep(const TAnimation& animation, float& degrees, float& translation);

// Mends the seam over the last n frames. nullptr, or "Nothing to do" (not seamMendable, no
// frames to blend) with the animation unchanged.
const char* mendLoopSeam(TAnimation& animation, int n);
