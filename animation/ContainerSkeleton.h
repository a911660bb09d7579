// Loading a skeleton from a skill container: the binary container reader delivers the last
// skeleton record of the file, and the skeleton list stores it in a new slot. The cat and
// dog variants remember the new index as the list's cat or dog skeleton.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/Skeleton.h"

// nullptr on success, else the reader's or the skeleton list's message.
const char* loadSkeletonFromContainer(TSkeletonList& skeletons, const std::string& path,
                                      TSkeletonRegistrar* registrar,
                                      TSkeletonVariant variant = TSkeletonVariant::kPlain);
const char* loadSkeletonFromContainer(TSkeletonList& skeletons, std::span<const uint8_t> bytes,
                                      TSkeletonRegistrar* registrar,
                                      TSkeletonVariant variant = TSkeletonVariant::kPlain);
