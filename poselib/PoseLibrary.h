// A pose library: named poses for one or more skeletons, with comments, pictures and subsets.
#pragma once

#include "model/Pose.h"
#include "model/Skeleton.h"

class TPoseLibrary : public TSkeletonRegistrar {
 public:
  void skeletonLoaded(const char* name, int index) override;

  // Poses by index, as key frames and the control panel refer to them.
  int poseCount() const;
  // nullptr for an index outside the poses.
  const TPose* pose(int index) const;
  // "" for an index outside the poses.
  const char* poseName(int index) const;
  // The index of the pose of that name that fits the skeleton's slot; -1 when none.
  int findPose(const char* name, int skeleton) const;
};
