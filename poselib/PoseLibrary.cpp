#include "poselib/PoseLibrary.h"

void TPoseLibrary::skeletonLoaded(const char*, int) {}

int TPoseLibrary::poseCount() const {
  return 0;
}

const TPose* TPoseLibrary::pose(int) const {
  return nullptr;
}

const char* TPoseLibrary::poseName(int) const {
  return "";
}

int TPoseLibrary::findPose(const char*, int) const {
  return -1;
}
