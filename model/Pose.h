// The pose: the rotation state of one character, copied by value between figures,
// animations, pose libraries, key frames and undo records.
//
// It holds the rotations of up to 42 bones (bones 30 and above in an overflow block that
// exists only while the bone count is above 30), the translations of bones 0 and 1, two
// integers whose meaning belongs to the owner, and a list of morph weights.
//
// Channels address one number of a pose: types 0, 1, 2 are x, y, z of the translation of
// bone 0 or 1; types 3, 4, 5, 6 are x, y, z, w of a bone's rotation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Math.h"

constexpr int kMaxBones = 42;
constexpr int kInlineBones = 30;
constexpr int kChannelTypes = 7;

struct TMorphWeight {
  int32_t id = 0;
  float weight = 0;
};

class TPose {
 public:
  TPose() = default;
  TPose(const TPose& other) { copy(other, true); }
  TPose& operator=(const TPose& other) {
    if (this != &other) copy(other, true);
    return *this;
  }
  TPose(TPose&&) noexcept = default;
  TPose& operator=(TPose&&) noexcept = default;

  // Bone count 0, overflow block and morph weights released.
  void clear();
  // Clamped to 0..42; takes or releases the overflow block as the count crosses 30. Newly
  // held rotations start as identities.
  void setBoneCount(int count);
  int boneCount() const { return boneCount_; }

  // Bones 0 and 1 only; other bone numbers are ignored.
  void setTranslation(int bone, const TVector3& t);
  // Bone 1's translation for 1, bone 0's for any other number.
  const TVector3& translation(int bone) const {
    return bone == 1 ? translation_[1] : translation_[0];
  }

  // Ignored unless 0 <= bone < bone count and its storage exists.
  void setRotation(int bone, const TQuaternion& q);
  // Bone 0's rotation for a bone out of range or above 29 without an overflow block.
  const TQuaternion& rotation(int bone) const;

  // The addressed number, or nullptr when the pose does not hold that channel.
  float* channel(int type, int bone) {
    if (type >= 0 && type <= 2) {
      if (bone != 0 && bone != 1) return nullptr;
      TVector3& t = translation_[bone];
      return type == 0 ? &t.x : type == 1 ? &t.y : &t.z;
    }
    if (type < 3 || type > 6 || bone < 0 || bone >= boneCount_) return nullptr;
    TQuaternion* q = nullptr;
    if (bone < kInlineBones) {
      q = &rotations_[static_cast<size_t>(bone)];
    } else if (overflow_) {
      q = &(*overflow_)[static_cast<size_t>(bone - kInlineBones)];
    } else {
      return nullptr;
    }
    return type == 3 ? &q->x : type == 4 ? &q->y : type == 5 ? &q->z : &q->w;
  }
  const float* channel(int type, int bone) const {
    return const_cast<TPose*>(this)->channel(type, bone);
  }

  // A channel looked up once for every pose of one bone count: channelSlot finds it in this
  // pose, and at gives the same number of any pose with the same bone count, as channel would.
  struct TChannelSlot {
    enum TArea : uint8_t { kNone, kTranslation, kRotation, kOverflow };
    TArea area = kNone;
    uint8_t bone = 0;
    float TVector3::*translationPart = nullptr;
    float TQuaternion::*rotationPart = nullptr;
  };
  TChannelSlot channelSlot(int type, int bone) const;
  float* at(const TChannelSlot& slot) {
    switch (slot.area) {
      case TChannelSlot::kTranslation:
        return &(translation_[slot.bone].*slot.translationPart);
      case TChannelSlot::kRotation:
        return &(rotations_[slot.bone].*slot.rotationPart);
      case TChannelSlot::kOverflow:
        return overflow_ ? &((*overflow_)[slot.bone - kInlineBones].*slot.rotationPart) : nullptr;
      default:
        return nullptr;
    }
  }

  // The owner's two integers (pose library: skeleton slot and comment number; keyframe
  // animation: a key's time in the first).
  int32_t owner[2] = {0, 0};
  // A pose fits skeleton slot k when its first owner integer is k, or -1 and k is 0 or 1.
  bool fitsSlot(int slot) const {
    return owner[0] == slot || (owner[0] == -1 && (slot == 0 || slot == 1));
  }

  std::vector<TMorphWeight>& morphs() { return morphs_; }
  const std::vector<TMorphWeight>& morphs() const { return morphs_; }
  // The weight of a morph number, 0 when the pose has none for it.
  float morphWeight(int id) const;
  // Replaces the entry of that number, else fills a free entry (number -1), else appends.
  void setMorphWeight(int id, float weight);

  // Bone count, both translations, every held rotation, both owner integers and, when
  // withMorphs is set, the morph weights.
  void copy(const TPose& source, bool withMorphs);

 private:
  std::array<TQuaternion, kInlineBones> rotations_{};
  std::unique_ptr<std::array<TQuaternion, kMaxBones - kInlineBones>> overflow_;
  std::vector<TMorphWeight> morphs_;
  int boneCount_ = 0;
  TVector3 translation_[2];
};
