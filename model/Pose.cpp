/*
 * Keeps the rotation storage in step with the bone count, and gives access to bones, channels and
 * morph weights on top of it. setBoneCount takes and releases the overflow block, so clear and
 * copy go through it. The rotation accessors test the block as well as the count, since moving
 * from a pose leaves its count but takes its block.
 */
#include "model/Pose.h"

#include <algorithm>

void TPose::clear() {
  setBoneCount(0);
  morphs_.clear();
}

void TPose::setBoneCount(int count) {
  count = std::clamp(count, 0, kMaxBones);
  if (count > kInlineBones) {
    if (!overflow_) {
      overflow_ = std::make_unique<std::array<TQuaternion, kMaxBones - kInlineBones>>();
    }
  } else {
    overflow_.reset();
  }
  // Rotations that come into use start from the identity.
  for (int b = boneCount_; b < std::min(count, kInlineBones); ++b) {
    rotations_[static_cast<size_t>(b)].setIdentity();
  }
  if (overflow_) {
    // Going from 28 to 35 bones resets 28 and 29 in the loop above and 30 to 34 here, at places 0
    // to 4 of the block.
    for (int b = std::max(boneCount_, kInlineBones); b < count; ++b) {
      (*overflow_)[static_cast<size_t>(b - kInlineBones)].setIdentity();
    }
  }
  boneCount_ = count;
}

void TPose::setTranslation(int bone, const TVector3& t) {
  if (bone == 0 || bone == 1) translation_[bone] = t;
}

void TPose::setRotation(int bone, const TQuaternion& q) {
  if (bone < 0 || bone >= boneCount_) return;
  if (bone < kInlineBones) {
    rotations_[static_cast<size_t>(bone)] = q;
  } else if (overflow_) {
    (*overflow_)[static_cast<size_t>(bone - kInlineBones)] = q;
  }
}

const TQuaternion& TPose::rotation(int bone) const {
  if (bone >= 0 && bone < boneCount_) {
    if (bone < kInlineBones) return rotations_[static_cast<size_t>(bone)];
    if (overflow_) return (*overflow_)[static_cast<size_t>(bone - kInlineBones)];
  }
  return rotations_[0];
}

TPose::TChannelSlot TPose::channelSlot(int type, int bone) const {
  TChannelSlot slot;
  // channel makes the range checks, so below this line type is 0 to 6 and bone fits the byte. Type
  // 4 of bone 33 gives the overflow area and the y part.
  if (!channel(type, bone)) return slot;
  slot.bone = static_cast<uint8_t>(bone);
  if (type <= 2) {
    slot.area = TChannelSlot::kTranslation;
    slot.translationPart = type == 0 ? &TVector3::x : type == 1 ? &TVector3::y : &TVector3::z;
    return slot;
  }
  slot.area = bone < kInlineBones ? TChannelSlot::kRotation : TChannelSlot::kOverflow;
  slot.rotationPart = type == 3   ? &TQuaternion::x
                      : type == 4 ? &TQuaternion::y
                      : type == 5 ? &TQuaternion::z
                                  : &TQuaternion::w;
  return slot;
}

void TPose::copy(const TPose& source, bool withMorphs) {
  if (this == &source) return;
  // Comes first because it takes or releases the block that the contents are copied into below.
  setBoneCount(source.boneCount_);
  translation_[0] = source.translation_[0];
  translation_[1] = source.translation_[1];
  rotations_ = source.rotations_;
  if (overflow_ && source.overflow_) *overflow_ = *source.overflow_;
  owner[0] = source.owner[0];
  owner[1] = source.owner[1];
  if (withMorphs) morphs_ = source.morphs_;
}

float TPose::morphWeight(int id) const {
  for (const TMorphWeight& m : morphs_) {
    if (m.id == id) return m.weight;
  }
  return 0;
}

void TPose::setMorphWeight(int id, float weight) {
  TMorphWeight* freeEntry = nullptr;
  for (TMorphWeight& m : morphs_) {
    if (m.id == id) {
      m.weight = weight;
      return;
    }
    // Only remembered here: an entry with this number may still follow, and must be replaced
    // rather than doubled.
    if (m.id == -1 && !freeEntry) freeEntry = &m;
  }
  if (freeEntry) {
    *freeEntry = {id, weight};
  } else {
    morphs_.push_back({id, weight});
  }
}
