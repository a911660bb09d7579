// Keys, interpolation, playback and the key operations of an animation.
#include <algorithm>
#include <cstdint>

#include "animation/Animation.h"
#include "poselib/PoseLibrary.h"

namespace {

constexpr int kFrameMs = TAnimation::kFrameMs;

// A key time in milliseconds, wide enough for any time a file may hold.
int64_t keyMs(int time) {
  // Widened before the multiplication; the product of two ints could overflow first.
  return static_cast<int64_t>(time) * kFrameMs;
}

bool hasMorph(const TPose& pose, int id) {
  for (const TMorphWeight& m : pose.morphs()) {
    if (m.id == id) return true;
  }
  return false;
}

// The blend of a and b with fraction f into out (out is neither).
void blend(const TPose& a, const TPose& b, float f, TPose& out) {
  // Joints found in only one of the poses are dropped, as there is nothing to blend them with.
  const int joints = std::min(a.boneCount(), b.boneCount());
  out.setBoneCount(joints);
  for (int bone = 0; bone < 2; ++bone) {
    const TVector3& ta = a.translation(bone);
    const TVector3& tb = b.translation(bone);
    out.setTranslation(
        bone, {ta.x + (tb.x - ta.x) * f, ta.y + (tb.y - ta.y) * f, ta.z + (tb.z - ta.z) * f});
  }
  for (int joint = 0; joint < joints; ++joint) {
    TQuaternion q;
    TQuaternion::slerp(q, a.rotation(joint), b.rotation(joint), f);
    out.setRotation(joint, q);
  }
  out.owner[1] = a.owner[1];
  std::vector<TMorphWeight>& morphs = out.morphs();
  morphs.clear();
  for (const TMorphWeight& m : a.morphs()) {
    // Entries with id -1 are treated as empty and are not carried over.
    if (m.id == -1) continue;
    morphs.push_back({m.id, m.weight + f * (b.morphWeight(m.id) - m.weight)});
  }
  for (const TMorphWeight& m : b.morphs()) {
    if (m.id == -1 || hasMorph(a, m.id)) continue;
    // A morph found only in b grows from 0: a weight of 0.8 at fraction 0.5 gives 0.4.
    morphs.push_back({m.id, f * m.weight});
  }
}

}  // namespace

// The poses may come in either order, as owner[0] holds their times. Between them the result is
// blended, outside them the nearer one is copied: times 10 and 20 with t = 15 give fraction 0.5.
void TAnimation::interpolatePose(const TPose& a, const TPose& b, int t, TPose& out) {
  const TPose* first = &a;
  const TPose* second = &b;
  if (first->owner[0] > second->owner[0]) std::swap(first, second);
  const int64_t from = first->owner[0];
  const int64_t to = second->owner[0];
  // Strict on both sides, so two poses with the same time are never divided by their zero
  // distance.
  if (from < t && t < to) {
    blend(*first, *second, static_cast<float>(static_cast<double>(t - from) / (to - from)), out);
  } else if (t <= from) {
    out.copy(*first, true);
  } else {
    out.copy(*second, true);
  }
  // Replaces whatever time a copied pose had with the one asked for.
  out.owner[0] = t;
}

int TAnimation::keyTime(int key) const {
  const TPose* pose = frame(key);
  return pose ? pose->owner[0] : 0;
}

// Moves the clock by elapsedMs and returns the pose to show, or null if there is none. jump is -1
// unless playback restarted or wrapped, then the new time. A keyframe pose is built in scratch_,
// so it holds only until the next step.
const TPose* TAnimation::step(int elapsedMs, int& jump) {
  int64_t t = static_cast<int64_t>(currentTime) + elapsedMs;
  jump = -1;
  // Trimming needs both ends. With start below end, playback loops inside the range. Otherwise the
  // part between end and start is cut out: with end 1000 and start 2000, time 1200 jumps to 2000,
  // and the end of the animation leads back to 0.
  if ((kind == kKeyframes || kind == kCfp) && trimStart != -1 && trimEnd != -1) {
    const int s = trimStart, e = trimEnd;
    if (s < e) {
      if (t < s || t > e) t = jump = s;
    } else if (t < 0) {
      t = jump = 0;
    } else if (e < t && t < s) {
      t = jump = s;
    } else if (t >= length) {
      t = jump = 0;
    }
  }
  if (t >= length) {
    // The overshoot is kept: a length of 1000 and a time of 1050 continue at 50. A length of 0
    // must not reach the modulo.
    t = length > 0 ? t % length : 0;
    jump = static_cast<int>(t);
  }
  if (t < INT32_MIN) t = INT32_MIN;

  const TPose* shown = nullptr;
  switch (kind) {
    case kStaticPose:
      shown = frame(0);
      break;
    case kKeyframes:
    case kKeyframeClip: {
      if (frameCount < 2) break;
      // A separate copy for the key search, so mirroring the time does not turn back the clock
      // kept in currentTime.
      int64_t f = t;
      // The backward half of a bounce mirrors the time.
      if (f > keyMs(keyTime(lastKey()))) f = length - f;
      int prev = 0;
      int next = -1;
      // Finds the last key before f and the first at or after it. Keys at 0, 330 and 660 ms with f
      // = 400 give keys 1 and 2. Before any key prev stays 0.
      for (int k = 0; k < frameCount; ++k) {
        const int64_t ms = keyMs(keyTime(k));
        if (ms < f) prev = k;
        if (next < 0 && ms >= f) next = k;
      }
      if (next < 0) next = lastKey();
      const TPose* a = frame(prev);
      const TPose* b = frame(next);
      if (!a || !b) break;  // a clip outside the store it views
      // The added 16 ms make a frame appear up to 16 ms ahead of its own time.
      const int64_t at = (f + 16) / kFrameMs;
      interpolatePose(*a, *b, static_cast<int>(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX)),
                      scratch_);
      shown = &scratch_;
      break;
    }
    case kCfp:
    case kCfpClip: {
      const int64_t f = (t + 16) / kFrameMs;
      // In the last 16 ms the rounding can reach frameCount; frame 0 is shown then, as at the
      // start of the next round.
      shown = f >= 0 && f < frameCount ? frame(static_cast<int>(f)) : frame(0);
      break;
    }
    default:
      break;
  }
  currentTime = static_cast<int>(t);
  return shown;
}

// The time is taken only when the caller's length matches or is -1, but the trim is dropped in
// either case.
void TAnimation::setTime(int ms, int expectedLength) {
  if (expectedLength == -1 || expectedLength == length) currentTime = ms;
  trimStart = -1;
  trimEnd = -1;
}

namespace {

bool maskSays(const char* mask, size_t position) {
  // Walks from the start because a mask may be shorter than the position asked for; characters
  // past its end count as not set.
  for (size_t i = 0; i <= position; ++i) {
    if (!mask[i]) return false;
  }
  return mask[position] == '1';
}

// The masked translations and rotations of source into target: character 1 and 2 of the
// mask for the translations of joints 0 and 1, character 3 + i for the rotation of joint i.
void takeMasked(TPose& target, const TPose& source, const char* mask) {
  if (maskSays(mask, 1)) target.setTranslation(0, source.translation(0));
  if (maskSays(mask, 2)) target.setTranslation(1, source.translation(1));
  for (int joint = 0; joint < kMaxBones; ++joint) {
    if (maskSays(mask, 3 + static_cast<size_t>(joint))) {
      target.setRotation(joint, source.rotation(joint));
    }
  }
}

}  // namespace

// Returns the index of the key, or -1 when nothing can be added. The time may not pass the last
// key, so the animation's length never changes here. An existing key at t, other than key 0, is
// overwritten instead of doubled.
int TAnimation::addKey(int t, const TPose* pose, const char* mask) {
  if (kind != kKeyframes || frameCount < 1 || frames != &ownFrames) return -1;
  if (t <= 0 || t > keyTime(lastKey())) return -1;
  int target = -1;
  for (int k = 1; k < frameCount; ++k) {
    if (keyTime(k) == t) target = k;
  }
  if (target < 0) {
    if (!ownFrames.addFrames(1)) return -1;
    frameCount = ownFrames.frameCount() - firstFrame;
    // The new slot is at the end, and later keys move up to free the right place. Adding 15 to
    // keys at 0, 10 and 20 moves the key at 20 to index 3 and puts the new one at index 2.
    target = lastKey();
    // Key 0 stays first, whatever time a file gave it.
    while (target > 1 && keyTime(target - 1) > t) {
      frame(target)->copy(*frame(target - 1), true);
      --target;
    }
  }
  TPose& key = *frame(target);
  // The key first gets the pose the animation has at t, so joints that the mask leaves out do not
  // jump.
  if (target != lastKey()) {
    TPose between;
    interpolatePose(*frame(target - 1), *frame(target + 1), t, between);
    key.copy(between, true);
  } else {
    key.copy(*frame(target - 1), true);
  }
  if (pose && mask) {
    takeMasked(key, *pose, mask);
  } else if (pose) {
    key.copy(*pose, true);
  }
  // Set after the copies, which may have brought another time along.
  key.owner[0] = t;
  unchanged = false;
  return target;
}

// A key must stay strictly between its neighbours, which keeps the times ascending. Key 0 never
// moves, and the last key moves only in a bounce, where the length follows it: b = 29 gives 60
// frames.
bool TAnimation::moveKey(int a, int b) {
  if (kind != kKeyframes || frameCount <= 1) return false;
  int key = -1;
  for (int k = lastKey(); k >= 1 && key < 0; --k) {
    if (keyTime(k) == a) key = k;
  }
  if (key < 0 || b <= keyTime(key - 1)) return false;
  if (key == lastKey()) {
    if (!bounce || b >= kMaxFrames / 2) return false;
    length = (b + 1) * 2 * kFrameMs;
  } else if (b >= keyTime(key + 1)) {
    return false;
  }
  frame(key)->owner[0] = b;
  unchanged = false;
  currentTime = 0;
  selectedKey = 0;
  return true;
}

void TAnimation::scaleKeys(int n) {
  const int keys = frameCount;
  if (kind != kKeyframes || frames != &ownFrames || keys < 1 || n < 1) return;
  // Raised to the number of keys if needed, so each key can have a frame of its own. In a bounce
  // only the forward half holds keys, so n = 40 gives 20.
  const int d = bounce ? std::max(n / 2, keys) : std::max(n, keys);
  if (d > (bounce ? kMaxFrames / 2 : kMaxFrames)) return;
  const int oldLength = length;
  length = d * (bounce ? 2 : 1) * kFrameMs;
  // The last key is placed first because the loop below limits each key by the one after it.
  frame(lastKey())->owner[0] = d - 1;
  const float factor =
      oldLength > 0
          ? static_cast<float>(static_cast<double>(n) * kFrameMs / static_cast<double>(oldLength))
          : 1.0f;
  for (int k = keys - 2; k >= 1; --k) {
    TPose& key = *frame(k);
    const double scaled = static_cast<double>(factor * static_cast<float>(key.owner[0]));
    // Limited while still a double, since converting a value outside the integer range is
    // undefined.
    int64_t time = static_cast<int64_t>(std::clamp(scaled, -2e9, 2e9));
    const int next = frame(k + 1)->owner[0];
    if (time >= next) time = static_cast<int64_t>(next) - 1;
    // Key k never goes below frame k, which leaves room for the keys before it. Keys at 0, 1, 2
    // and 39 scaled from 40 frames to 4 would fall onto 0 and end at 0, 1, 2 and 3.
    if (time < k) time = k;
    key.owner[0] = static_cast<int>(time);
  }
  currentTime = 0;
  selectedKey = 0;
  unchanged = false;
}

bool TAnimation::newKeyAnimation(const TPose& start, const TPose* end, int n) {
  // 3 is the shortest length "New Key Frame" accepts; a bounce of 3 plays two frames each way,
  // so that its keys keep times of their own.
  if (n < 3 || n > kMaxFrames) return false;
  const int half = end ? n / 2 : std::max(n / 2, 2);
  kind = kKeyframes;
  if (!reset(end ? 3 : 2)) return false;
  unchanged = false;
  TPose& first = *frame(0);
  first.copy(start, true);
  first.owner[0] = 0;
  first.owner[1] = 0;
  frame(1)->copy(first, true);
  frame(1)->owner[0] = half - 1;
  bounce = true;
  length = half * 2 * kFrameMs;
  startPose = -1;
  endPose = -1;
  if (!end) return true;
  bounce = false;
  length = n * kFrameMs;
  TPose& last = *frame(2);
  last.copy(*end, true);
  last.owner[0] = n - 1;
  last.owner[1] = 0;
  interpolatePose(first, last, half, *frame(1));
  return true;
}

bool TAnimation::newKeyAnimation(const TPoseLibrary& library, int start, int end, int n) {
  const TPose* first = library.pose(start);
  const TPose* last = end >= 0 ? library.pose(end) : nullptr;
  if (!first || (end >= 0 && !last)) return false;
  // The poses are copied before the store is reset: neither lives in it, but keep it plain.
  const TPose a = *first;
  TPose b;
  if (last) b = *last;
  if (!newKeyAnimation(a, last ? &b : nullptr, n)) return false;
  // Set last, because the other overload resets both to -1.
  startPose = start;
  endPose = end;
  return true;
}

const char* TAnimation::convertToCfp() {
  if (kind != kKeyframes || frames != &ownFrames) return animation_messages::kNothingToDo;
  const int keys = frameCount;
  const int n = span();
  if (keys < 1 || n < keys) return animation_messages::kNothingToDo;
  // Checked before anything changes, so that the keys are never lost to a half conversion.
  if (keyTime(lastKey()) != n - 1) return animation_messages::kUnexpectedLength;
  const int added = (n - keys) + (bounce ? n : 0);
  if (!ownFrames.addFrames(added)) {
    ownFrames.dropFrames(ownFrames.frameCount() - keys);
    return animation_messages::kNoMemory;
  }
  cfpPath.clear();
  kind = kCfp;
  frameCount = ownFrames.frameCount();

  if (n != keys) frame(n - 1)->copy(*frame(keys - 1), true);
  int b = keys - 2;  // the latest key not yet placed
  int next = n - 1;  // the frame of the key placed before it
  for (int i = n - 2; i >= 1 && b >= 0; --i) {
    TPose& target = *frame(i);
    if (keyTime(b) == i) {
      if (b != i) target.copy(*frame(b), true);
      next = i;
      --b;
    } else if (b < i) {
      interpolatePose(*frame(b), *frame(next), i, target);
    }
  }
  for (int i = 0; i < n; ++i) frame(i)->owner[0] = i;

  if (bounce) {
    // Played forward, then backward, as playing the keys shows it: frame n + k mirrors to
    // frame n - k, the turning key standing in for the frames past it, so the turning key
    // shows at frames n - 1 to n + 1 and the last frame is frame 1 (frame 0 follows as the
    // animation loops).
    for (int k = 0; k < n; ++k) {
      TPose& copy = *frame(n + k);
      copy.copy(*frame(std::min(n - 1, n - k)), true);
      copy.owner[0] = n + k;
    }
    bounce = false;
    length = 2 * n * kFrameMs;
  }
  return nullptr;
}

int TAnimation::keyCount() const {
  if (kind != kKeyframes && kind != kKeyframeClip) return 0;
  return bounce ? 2 * frameCount : frameCount;
}

std::vector<int> TAnimation::movableKeyTimes() const {
  std::vector<int> times;
  if (kind != kKeyframes) return times;
  // Follows the rule of moveKey: the last key can be moved only in a bounce.
  const int last = bounce ? frameCount - 1 : frameCount - 2;
  for (int k = 1; k <= last; ++k) times.push_back(keyTime(k));
  return times;
}

void TAnimation::selectKeyAt(int t) {
  if (kind != kKeyframes) return;
  for (int k = 0; k < frameCount; ++k) {
    if (keyTime(k) == t) {
      selectedKey = k;
      selectedTime = t;
      return;
    }
  }
}

void TAnimation::setStaticPose(const TPose& pose, const char* mask) {
  // Tested before the kind changes. A mask needs an earlier still pose to keep the other joints
  // from; without one the whole pose is copied.
  const bool wasStatic = kind == kStaticPose && frameCount >= 1 && frames == &ownFrames;
  if (!wasStatic) {
    kind = kStaticPose;
    if (!reset(1)) return;
  }
  TPose& still = *frame(0);
  if (mask && wasStatic) {
    takeMasked(still, pose, mask);
  } else {
    still.copy(pose, true);
  }
}

bool TAnimation::currentPose(TPose& out) {
  const TPose* source = nullptr;
  if (kind == kKeyframes) {
    source = frame(selectedKey);
  } else if (kind == kCfp) {
    // For CFP selectedTime is a frame number, so it can index the frames directly.
    source = frame(selectedTime);
  } else {
    source = frame(0);
  }
  if (!source) return false;
  out.copy(*source, true);
  if (kind == kStaticPose) unchanged = true;
  return true;
}
