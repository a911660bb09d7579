// A small skeleton for the skill fuzz targets: six bones, B0 to B5, each the child of the one
// before.
#pragma once

#include <string>

#include "animation/ContainerSkeleton.h"
#include "model/Skeleton.h"

inline const TSkeletonList& fuzzSkeletons() {
  static TSkeletonList* list = [] {
    auto* l = new TSkeletonList;
    TContainerSkeleton s;
    s.name = "fuzz";
    s.boneCount = 6;
    for (int i = 0; i < 6; ++i) {
      TContainerSkeleton::Bone b;
      b.name = "B" + std::to_string(i);
      b.parent = i == 0 ? std::string("NULL") : "B" + std::to_string(i - 1);
      s.bones.push_back(b);
    }
    l->loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain);
    return l;
  }();
  return *list;
}
