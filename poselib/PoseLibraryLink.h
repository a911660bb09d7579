// What the world and the figures need of a pose library: it is told of every skeleton that
// loads, and a new library can be started for the skeleton list. The pose library installs
// its factory here; until it does, the world holds no libraries and these calls do nothing.
#pragma once

#include <memory>

#include "model/Skeleton.h"

class TPoseLibraryLink : public TSkeletonRegistrar {
 public:
  ~TPoseLibraryLink() override = default;
  // Starts the library afresh for the skeleton list; path names its file, or nullptr.
  virtual void create(const TSkeletonList& skeletons, const char* path) = 0;
};

using TPoseLibraryFactory = std::unique_ptr<TPoseLibraryLink> (*)();

inline TPoseLibraryFactory& poseLibraryFactory() {
  static TPoseLibraryFactory factory = nullptr;
  return factory;
}

inline std::unique_ptr<TPoseLibraryLink> makePoseLibrary() {
  return poseLibraryFactory() ? poseLibraryFactory()() : nullptr;
}
