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

float* TPose::channel(int type, int bone) {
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
  switch (type) {
    case 3:
      return &q->x;
    case 4:
      return &q->y;
    case 5:
      return &q->z;
    default:
      return &q->w;
  }
}

void TPose::copy(const TPose& source, bool withMorphs) {
  if (this == &source) return;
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
    if (m.id == -1 && !freeEntry) freeEntry = &m;
  }
  if (freeEntry) {
    *freeEntry = {id, weight};
  } else {
    morphs_.push_back({id, weight});
  }
}
