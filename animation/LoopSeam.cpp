/*
 * Measures the jump between the last and first frame an animation plays, and smooths it away. The
 * measuring side goes through playedFrameCount and playedFrame, which turn stored frames or sparse
 * keys into one pose per played frame, and comparePoses, which reduces two poses to per-joint
 * differences. mendLoopSeam instead writes to the stored poses, on one path for CFP frames and
 * another for keys. No state is kept between calls; what changes is the animation passed in.
 */
#include "animation/LoopSeam.h"

#include <algorithm>
#include <cmath>

#include "animation/Animation.h"
#include "poselib/PoseBlend.h"

namespace {

double length(const TQuaternion& q) {
  return std::sqrt(double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
}

float distance(const TVector3& a, const TVector3& b) {
  const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// Eases from 0 to 1 with zero slope at both ends. With n = 3 the weights for k = 1, 2, 3 are 7/27,
// 20/27 and 1. The early return makes the last weight exactly 1, and callers pass n >= 1.
float smoothWeight(int k, int n) {
  if (k >= n) return 1;
  const double u = static_cast<double>(k) / n;
  return static_cast<float>(u * u * (3 - 2 * u));
}

// CFP frames of the animation's own: a CFP animation, or the CFP clip a catalogue load makes.
bool ownCfp(const TAnimation& animation) {
  // A clip counts only while its frame pointer leads to its own storage; otherwise blending would
  // write into another animation's frames.
  return animation.kind == TAnimation::kCfp ||
         (animation.kind == TAnimation::kCfpClip && animation.frames == &animation.ownFrames);
}

// The time is counted in frames, not milliseconds, so comparisons with a length need kFrameMs. A
// missing key reads as time 0.
int keyTime(const TAnimation& animation, int key) {
  const TPose* pose = animation.frame(key);
  return pose ? pose->owner[0] : 0;
}

}  // namespace

float rotationDegrees(const TQuaternion& a, const TQuaternion& b) {
  const double la = length(a), lb = length(b);
  // Written as a negated test so that a NaN length is rejected along with zero, before the
  // divisions.
  if (!(la > 0) || !(lb > 0)) return 0;
  const double p[4] = {a.w / la, a.x / la, a.y / la, a.z / la};
  double q[4] = {b.w / lb, b.x / lb, b.y / lb, b.z / lb};
  // q and -q are the same rotation; taking the nearer one keeps the result within 180 degrees.
  if (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0) {
    for (double& v : q) v = -v;
  }
  // Half the angle from the chord and its complement: exact 0 for equal rotations, and
  // without the loss of arccos near 0.
  double chord = 0, sum = 0;
  for (int i = 0; i < 4; ++i) {
    chord += (p[i] - q[i]) * (p[i] - q[i]);
    sum += (p[i] + q[i]) * (p[i] + q[i]);
  }
  // The quaternions lie half the rotation apart and atan2 gives half of that, hence the factor 4:
  // a 90 degree turn gives 22.5 degrees here.
  return static_cast<float>(4 * std::atan2(std::sqrt(chord), std::sqrt(sum)) * 180 /
                            3.14159265358979323846);
}

TSeamReport comparePoses(const TPose& a, const TPose& b) {
  TSeamReport report;
  const int joints = std::min(a.boneCount(), b.boneCount());
  float worstMove = 0;
  int worstMover = -1;
  for (int j = 0; j < joints; ++j) {
    TSeamJoint joint;
    joint.joint = j;
    joint.degrees = rotationDegrees(a.rotation(j), b.rotation(j));
    if (j < 2) joint.translation = distance(a.translation(j), b.translation(j));
    // Strictly greater, so the lowest joint wins a tie and worstJoint stays -1 when nothing turns.
    if (joint.degrees > report.degrees) {
      report.degrees = joint.degrees;
      report.worstJoint = j;
    }
    if (joint.translation > worstMove) {
      worstMove = joint.translation;
      worstMover = j;
    }
    report.joints.push_back(joint);
  }
  report.translation = worstMove;
  if (report.worstJoint < 0) report.worstJoint = worstMover;
  return report;
}

bool playsOwnFrames(const TAnimation& animation) {
  return animation.frames == &animation.ownFrames &&
         (animation.kind == TAnimation::kKeyframes || ownCfp(animation));
}

bool seamMendable(const TAnimation& animation) {
  return playsOwnFrames(animation) && playedFrameCount(animation) > 1 &&
         !(animation.kind == TAnimation::kKeyframes && animation.bounce);
}

int playedFrameCount(const TAnimation& animation) {
  if (ownCfp(animation)) return animation.frameCount;
  if (animation.kind == TAnimation::kKeyframes && animation.frameCount >= 2) {
    return animation.length / TAnimation::kFrameMs;
  }
  return 0;
}

bool playedFrame(const TAnimation& animation, int n, TPose& out) {
  if (n < 0 || n >= playedFrameCount(animation)) return false;
  if (ownCfp(animation)) {
    const TPose* pose = animation.frame(n);
    if (!pose) return false;
    out.copy(*pose, true);
    return true;
  }
  // As playback shows the keys: the time mirrored past the last key, between the last key
  // before it and the first at or after it.
  const int64_t ms = static_cast<int64_t>(n) * TAnimation::kFrameMs;
  const int last = animation.frameCount - 1;
  int64_t f = ms;
  if (f > static_cast<int64_t>(keyTime(animation, last)) * TAnimation::kFrameMs) {
    // With the last key at frame 10 and a length of 20 frames, frame 15 shows the pose of frame 5.
    f = animation.length - f;
  }
  int prev = 0, next = last;
  for (int k = 0; k <= last; ++k) {
    // At time 0 no key lies before, so prev stays 0 and both ends are the first key.
    if (static_cast<int64_t>(keyTime(animation, k)) * TAnimation::kFrameMs < f) prev = k;
  }
  for (int k = last; k >= 0; --k) {
    if (static_cast<int64_t>(keyTime(animation, k)) * TAnimation::kFrameMs >= f) next = k;
  }
  const TPose* a = animation.frame(prev);
  const TPose* b = animation.frame(next);
  if (!a || !b) return false;
  // Adding 16 before dividing by 33 rounds to the nearest whole frame.
  TAnimation::interpolatePose(*a, *b, static_cast<int>((f + 16) / TAnimation::kFrameMs), out);
  return true;
}

TSeamReport loopSeam(const TAnimation& animation) {
  const int frames = playedFrameCount(animation);
  TPose first, last;
  if (frames < 1 || !playedFrame(animation, 0, first) ||
      !playedFrame(animation, frames - 1, last)) {
    return {};
  }
  return comparePoses(last, first);
}

void worstStep(const TAnimation& animation, float& degrees, float& translation) {
  degrees = translation = 0;
  const int frames = playedFrameCount(animation);
  TPose previous, current;
  if (frames < 1 || !playedFrame(animation, 0, previous)) return;
  for (int n = 1; n < frames; ++n) {
    // A frame that cannot be read ends the scan, keeping the maxima found so far.
    if (!playedFrame(animation, n, current)) return;
    const TSeamReport step = comparePoses(previous, current);
    degrees = std::max(degrees, step.degrees);
    translation = std::max(translation, step.translation);
    std::swap(previous, current);
  }
}

const char* mendLoopSeam(TAnimation& animation, int n) {
  const char* const nothing = animation_messages::kNothingToDo;
  if (!seamMendable(animation)) return nothing;
  const int frames = playedFrameCount(animation);
  n = std::min(n, frames - 1);
  if (n < 1) return nothing;
  if (ownCfp(animation)) {
    const TPose first = *animation.frame(0);
    for (int k = 1; k <= n; ++k) {
      // With 10 frames and n = 3 this visits frames 7, 8 and 9. As n is at most frames - 1, frame
      // 0, the blend target, is never written.
      TPose* pose = animation.frame(frames - 1 - n + k);
      if (pose) blendMasked(*pose, first, smoothWeight(k, n), nullptr);
    }
    animation.unchanged = false;
    return nullptr;
  }
  const int lastTime = keyTime(animation, animation.frameCount - 1);
  const int start = lastTime - n;
  // A window reaching back to time 0 or earlier needs no key at its start.
  bool keyAtStart = start <= 0;
  for (int k = 0; k < animation.frameCount; ++k)
    keyAtStart = keyAtStart || keyTime(animation, k) == start;
  // The added key pins the motion before the window; without it, blending the later keys would
  // also bend the stretch leading up to start.
  if (!keyAtStart && animation.addKey(start, nullptr, nullptr) < 0) return nothing;
  const TPose first = *animation.frame(0);
  for (int k = 1; k < animation.frameCount; ++k) {
    TPose* key = animation.frame(k);
    // With the last key at 20 and n = 8, start is 12: a key at 16 gets weight 0.5 and the last key
    // gets 1.
    if (key && key->owner[0] > start)
      blendMasked(*key, first, smoothWeight(key->owner[0] - start, n), nullptr);
  }
  animation.unchanged = false;
  return nullptr;
}
