// Joint edits on an animation, the undo data of an edit, and the clips of a sequence.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "animation/Animation.h"
#include "model/IntStream.h"
#include "model/Skeleton.h"

namespace {

int percent(int value) {
  return std::clamp(value, 0, 100);
}

// Joints -2 and -1 stand for the translations of bones 0 and 1; joints from 0 up are rotations.
bool isTranslation(int joint) {
  return joint == -2 || joint == -1;
}

}  // namespace

// Turns percentages into frame counts: position is a share of the whole length, before a share of
// the frames preceding the edited one, after a share of those from it to the end. With 100 frames,
// position 50, before 20 and after 10 give edited 50, spreadBefore 10 and spreadAfter 5.
void TAnimation::editWindow(int position, int before, int after, int& edited, int& spreadBefore,
                            int& spreadAfter) const {
  const int64_t total = length / kFrameMs;
  const int64_t scaled = static_cast<int64_t>(percent(position)) * length / kFrameMs;
  edited = static_cast<int>(std::floor(static_cast<double>(scaled) * 0.01));
  spreadBefore = static_cast<int>(std::floor(percent(before) * static_cast<double>(edited) * 0.01));
  spreadAfter =
      static_cast<int>(std::floor(static_cast<double>(total - edited) * percent(after) * 0.01));
}

void TAnimation::setEditWindow(int position, int before, int after) {
  if (kind != kCfp) return;
  // The spread accessors are passed as outputs, so applyJointEdit reads the new spread back
  // through them.
  editWindow(position, before, after, selectedTime, framesBefore(), framesAfter());
}

// Applies a weighted change to one joint and tells whether its value moved. For a translation,
// change carries an offset in x, y and z, and its w is ignored; for a rotation, slerp takes the
// weighted share of change, which is then multiplied onto the present rotation.
bool TAnimation::applyToPose(TPose& pose, int joint, const TQuaternion& change, float weight) {
  if (isTranslation(joint)) {
    const int bone = joint + 2;
    const TVector3 was = pose.translation(bone);
    const TVector3 now{was.x + weight * change.x, was.y + weight * change.y,
                       was.z + weight * change.z};
    pose.setTranslation(bone, now);
    return now.x != was.x || now.y != was.y || now.z != was.z;
  }
  if (joint < 0 || joint >= pose.boneCount()) return false;
  const TQuaternion identity;
  TQuaternion part;
  TQuaternion::slerp(part, identity, change, weight);
  const TQuaternion was = pose.rotation(joint);
  TQuaternion now;
  TQuaternion::multiply(was, part, now);
  pose.setRotation(joint, now);
  return now.w != was.w || now.x != was.x || now.y != was.y || now.z != was.z;
}

// For keyframes, time is a key time in frames; for kCfp it is a percentage of the length, as
// before and after are. The static pose uses none of the three.
void TAnimation::applyJointEdit(int joint, const TQuaternion& change, int time, int before,
                                int after) {
  // The last branch below takes whatever is neither static nor keyframes as kCfp, so other kinds
  // must leave here.
  if (kind < kStaticPose || kind > kCfp) return;
  editJoint = joint;
  editRotation = change;
  bool changed = false;
  if (kind == kStaticPose) {
    if (TPose* pose = frame(0)) changed = applyToPose(*pose, joint, change, 1);
  } else if (kind == kKeyframes) {
    // Without a key at exactly this time the selection stays, and the edit goes to the key already
    // selected, the same choice beginEdit makes.
    selectKeyAt(time);
    if (TPose* pose = frame(selectedKey)) changed = applyToPose(*pose, joint, change, 1);
  } else {
    setEditWindow(time, before, after);
    const int64_t e = selectedTime;
    const int64_t b = framesBefore();
    const int64_t a = framesAfter();
    const int64_t last = static_cast<int64_t>(frameCount) - 1;
    // Weights fall linearly to 0 over the frames before and after the edited one.
    for (int64_t i = std::max<int64_t>(e - b + 1, 0); i <= std::min(e - 1, last); ++i) {
      // With e = 10 and b = 4, frames 7, 8 and 9 get 0.25, 0.5 and 0.75. A spread of 0 or 1 leaves
      // the loop empty, so b is never 0 in this division.
      const float w = 1.0f - static_cast<float>(e - i) / static_cast<float>(b);
      changed |= applyToPose(*frame(static_cast<int>(i)), joint, change, w);
    }
    if (e >= 0 && e <= last) changed |= applyToPose(*frame(static_cast<int>(e)), joint, change, 1);
    for (int64_t i = std::max<int64_t>(e + 1, 0); i <= std::min(e + a - 1, last); ++i) {
      const float w = 1.0f - static_cast<float>(i - e) / static_cast<float>(a);
      changed |= applyToPose(*frame(static_cast<int>(i)), joint, change, w);
    }
  }
  // An edit that moves nothing, such as a zero offset, leaves the flag as it was.
  if (changed) unchanged = false;
}

// Gives 1 at the edited frame or key time, a value below 0.8 that fades with distance inside the
// spread or between the neighbouring keys, and 0 elsewhere.
float TAnimation::editWeightAt() const {
  if (kind != kKeyframes && kind != kCfp) return 0;
  const int c = currentTime / kFrameMs;
  const int s = selectedTime;
  if (c == s) return 1;
  if (kind == kCfp) {
    const int before = startPose, after = endPose;  // the frames an edit spreads to
    if (before > 0 && s - before < c && c < s) {
      // With before = 4 and the edit at frame 10, frame 9 gives 0.8 * 3 / 4 = 0.6 and frame 7
      // gives 0.2.
      return 0.8f * static_cast<float>(c + before - s) / static_cast<float>(before);
    }
    if (after > 0 && s < c && c < s + static_cast<int64_t>(after)) {
      return 0.8f * static_cast<float>(static_cast<int64_t>(s) + after - c) /
             static_cast<float>(after);
    }
    return 0;
  }
  // Keys, in milliseconds, the second half of a bounce mirrored onto the first.
  const TPose* key = frame(selectedKey);
  if (!key) return 0;
  int64_t t = currentTime;
  if (bounce && t > length / 2) t = length - t;
  const int64_t at = static_cast<int64_t>(key->owner[0]) * kFrameMs;
  // For a first key at time 0, no t lies between 1000 and 0, so nothing fades in before it; the 0
  // used as next does the same after the last key.
  const int64_t prev =
      selectedKey == 0 ? 1000 : static_cast<int64_t>(keyTime(selectedKey - 1)) * kFrameMs;
  const int64_t next =
      selectedKey == lastKey() ? 0 : static_cast<int64_t>(keyTime(selectedKey + 1)) * kFrameMs;
  if (prev < t && t < at)
    return 0.8f * static_cast<float>(t - prev) / static_cast<float>(at - prev);
  if (at < t && t < next)
    return 0.8f * static_cast<float>(next - t) / static_cast<float>(next - at);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Undo data

bool TAnimation::beginEdit(const TSkeletonList& skeletons, int skeleton, int joint, int time,
                           int before, int after) {
  if (kind < kStaticPose || kind > kCfp) return false;
  if (joint < -2 || joint > skeletons.boneCount(skeleton) - 1) return false;
  TChangeRegion region;
  region.joint = joint;
  // The mirror bone is recorded along with the joint, so undo restores both.
  const int mirror = joint >= 0 ? skeletons.mirrorBone(skeleton, joint) : -1;
  region.partner = mirror >= 0 ? mirror : kNoPartner;
  region.firstFrame = 0;
  region.frameCount = 1;
  if (kind == kKeyframes) {
    // The key the edit will change: the one at that time, else the selected one.
    region.firstFrame = selectedKey;
    for (int k = 0; k < frameCount; ++k) {
      if (keyTime(k) == time) {
        region.firstFrame = k;
        break;
      }
    }
  } else if (kind == kCfp) {
    int e = 0, b = 0, a = 0;
    // Worked out into locals: selectedTime and the stored spread stay untouched until the edit
    // itself.
    editWindow(time, before, after, e, b, a);
    // The edited frame itself is changed even without a spread on either side.
    b = std::max(b, 1);
    a = std::max(a, 1);
    // Covers the frames applyJointEdit gives a weight above 0: with e = 10 and b = a = 4, first is
    // 7 and the count 7, so frames 7 to 13.
    region.firstFrame = e - b + 1;
    region.frameCount = b + a - 1;
  }
  changeRegion = region;
  // False when the region equals the one last written: that record already holds the values from
  // before the first of these edits, so repeated edits of one region share it.
  return !hasRecordedRegion || region != recordedRegion;
}

bool TAnimation::beginPoseChange(int poseFrame) {
  if (kind < kStaticPose || kind > kCfp || !frame(poseFrame)) return false;
  // For a whole pose, partner holds the number of joints instead of a mirror bone.
  changeRegion = {poseFrame, 1, kWholePose, frame(poseFrame)->boneCount()};
  // A change of every joint is always a change of its own.
  hasRecordedRegion = false;
  return true;
}

// Must agree with what writeUndo writes, one word for each int or real. Seven frames of a joint
// with a partner take 4 + 8 * 7 = 60 words; a whole pose of 20 joints takes 4 + 6 + 80 = 90.
int TAnimation::undoWords() const {
  if (changeRegion.joint == kWholePose)
    return 4 + 6 + 4 * std::clamp(changeRegion.partner, 0, kMaxBones);
  const int64_t each = changeRegion.partner < kNoPartner ? 8 : 4;
  const int64_t words = 4 + each * std::max(changeRegion.frameCount, 0);
  return static_cast<int>(std::min<int64_t>(words, INT32_MAX));
}

// Saves the values as they stand, so it has to run after beginEdit or beginPoseChange has set
// changeRegion and before the pose is altered.
void TAnimation::writeUndo(TIntStream& stream) {
  const TChangeRegion& region = changeRegion;
  stream.writeInt(region.firstFrame);
  stream.writeInt(region.frameCount);
  // readUndo takes the 10 off again; joint -2 is stored as 8.
  stream.writeInt(region.joint + 10);
  stream.writeInt(region.partner + 10);
  if (region.joint == kWholePose) {
    writeWholePose(stream);
    return;
  }
  const bool partner = region.partner < kNoPartner;
  for (int i = 0; i < region.frameCount; ++i) {
    // A frame that does not exist is written with default values, which keeps the record at the
    // size undoWords gave.
    const TPose* pose = frame(region.firstFrame + i);
    if (isTranslation(region.joint)) {
      const TVector3 t = pose ? pose->translation(region.joint + 2) : TVector3();
      // Fills the place of w, so translations and rotations both take four reals.
      stream.writeReal(0);
      stream.writeReal(t.x);
      stream.writeReal(t.y);
      stream.writeReal(t.z);
    } else {
      const TQuaternion q = pose ? pose->rotation(region.joint) : TQuaternion();
      stream.writeReal(q.w);
      stream.writeReal(q.x);
      stream.writeReal(q.y);
      stream.writeReal(q.z);
    }
    if (partner) {
      const TQuaternion q = pose ? pose->rotation(region.partner) : TQuaternion();
      stream.writeReal(q.w);
      stream.writeReal(q.x);
      stream.writeReal(q.y);
      stream.writeReal(q.z);
    }
  }
  recordedRegion = region;
  hasRecordedRegion = true;
}

void TAnimation::readUndo(TIntStream& stream) {
  if (kind < kStaticPose || kind > kCfp) return;
  const int first = stream.readInt();
  int count = stream.readInt();
  const int joint = stream.readInt() - 10;
  const int partner = stream.readInt() - 10;
  if (joint == kWholePose) {
    readWholePose(stream, first, partner);
    return;
  }
  const bool hasPartner = partner >= 0 && partner < kNoPartner;
  // A count the stream cannot hold restores no frames, but the flags below are still updated.
  if (count < 0 || !stream.fits(static_cast<uint64_t>(count), hasPartner ? 8 : 4)) count = 0;
  for (int i = 0; i < count; ++i) {
    // Added in 64 bits and clamped, since first comes from the stream and first + i could overflow
    // an int.
    TPose* pose = frame(static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(first) + i, INT32_MIN, INT32_MAX)));
    float v[4];
    // Read even when the frame is missing, so that the following frames stay aligned in the
    // stream.
    for (float& value : v) value = stream.readReal();
    if (pose && isTranslation(joint)) {
      pose->setTranslation(joint + 2, TVector3{v[1], v[2], v[3]});
    } else if (pose && joint >= 0) {
      pose->setRotation(joint, TQuaternion{v[0], v[1], v[2], v[3]});
    }
    if (!hasPartner) continue;
    for (float& value : v) value = stream.readReal();
    if (pose) pose->setRotation(partner, TQuaternion{v[0], v[1], v[2], v[3]});
  }
  unchanged = false;
  // The next edit starts a new record.
  hasRecordedRegion = false;
}

// A whole pose: both translations, then the rotation of each of its joints.
void TAnimation::writeWholePose(TIntStream& stream) {
  const TPose* pose = frame(changeRegion.firstFrame);
  // The same clamp as in undoWords, so that size and content agree.
  const int joints = std::clamp(changeRegion.partner, 0, kMaxBones);
  for (int b = 0; b < 2; ++b) {
    const TVector3 t = pose ? pose->translation(b) : TVector3();
    stream.writeReal(t.x);
    stream.writeReal(t.y);
    stream.writeReal(t.z);
  }
  for (int j = 0; j < joints; ++j) {
    const TQuaternion q = pose ? pose->rotation(j) : TQuaternion();
    stream.writeReal(q.w);
    stream.writeReal(q.x);
    stream.writeReal(q.y);
    stream.writeReal(q.z);
  }
  // The next edit of a joint starts a record of its own.
  hasRecordedRegion = false;
}

void TAnimation::readWholePose(TIntStream& stream, int poseFrame, int joints) {
  // Checked before the first read: a bad joint count or a short stream changes neither the pose
  // nor the flags.
  if (joints < 0 || joints > kMaxBones || !stream.fits(6 + 4 * static_cast<uint64_t>(joints), 1)) {
    return;
  }
  TPose* pose = frame(poseFrame);
  float v[4];
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 3; ++i) v[i] = stream.readReal();
    if (pose) pose->setTranslation(b, TVector3{v[0], v[1], v[2]});
  }
  for (int j = 0; j < joints; ++j) {
    for (float& value : v) value = stream.readReal();
    if (pose) pose->setRotation(j, TQuaternion{v[0], v[1], v[2], v[3]});
  }
  unchanged = false;
  hasRecordedRegion = false;
}

// ---------------------------------------------------------------------------------------
// Clips

void TAnimation::viewClip(bool asKeyframe, int lengthFrames, TAnimation* source,
                          const TClipDescriptor* descriptor) {
  if (!descriptor || !source) return;
  kind = asKeyframe ? kKeyframeClip : kCfpClip;
  const int clipFrames = std::clamp(lengthFrames, 0, kMaxFrames);
  length = clipFrames * kFrameMs;
  // The clip views the source's frames without copying them, so source must outlive the view, and
  // changes to its frames show here.
  frames = &source->ownFrames;
  firstFrame = descriptor->firstFrame;
  frameCount = descriptor->frameCount;
  const TPose* last = frame(frameCount - 1);
  bounce = asKeyframe && last && last->owner[0] < clipFrames;
  currentTime = 0;
}

// Neither the frames pointer nor currentTime is saved.
void TAnimation::saveClipState() {
  clipState_ = {kind, bounce, firstFrame, frameCount, length};
}

void TAnimation::restoreClipState() {
  kind = clipState_.kind;
  bounce = clipState_.bounce;
  firstFrame = clipState_.firstFrame;
  frameCount = clipState_.frameCount;
  length = clipState_.length;
  // Playback returns to this animation's own store, so the saved range must be one taken from it,
  // not from a viewed clip.
  frames = &ownFrames;
}
