/*
 * Reads a container with a local TBcfReader and copies the resulting skeleton into a
 * TContainerSkeleton for the skeleton list. Both overloads share handOver, which calls the list
 * after a failed read too, passing the reader's message with an empty skeleton.
 */
#include "animation/ContainerSkeleton.h"

#include <vector>

#include "animation/BcfReader.h"
#include "platform/FileIO.h"

namespace {

const char* handOver(TSkeletonList& skeletons, const TBcfReader& reader, bool ok,
                     TSkeletonRegistrar* registrar, TSkeletonVariant variant) {
  TContainerSkeleton skeleton;
  if (ok) {
    const char* name = reader.skeletonName();
    skeleton.name = name ? name : "";
    skeleton.boneCount = reader.boneCount();
    const TNameTable& names = reader.names();
    // A count of -1, meaning no skeleton in the file, skips the loop. Otherwise b stays below 64,
    // so bone() does not return nullptr.
    for (int b = 0; b < reader.boneCount(); ++b) {
      const TBcfReader::TBone* in = reader.bone(b);
      TContainerSkeleton::Bone bone;
      if (const char* boneName = names.name(in->name)) bone.name = boneName;
      if (const char* parentName = names.name(in->parent)) bone.parent = parentName;
      bone.translation = in->translation;
      bone.rotation = in->rotation;
      skeleton.bones.push_back(bone);
    }
  }
  // The fixed text outlives the local reader, which errorText() would not. It is set for every
  // failed skeleton read, as the message made at run time arises only when reading a selected
  // skill.
  return skeletons.loadContainerSkeleton(skeleton, ok ? nullptr : reader.fixedErrorText(),
                                         registrar, variant);
}

}  // namespace

const char* loadSkeletonFromContainer(TSkeletonList& skeletons, std::span<const uint8_t> bytes,
                                      TSkeletonRegistrar* registrar, TSkeletonVariant variant) {
  TBcfReader reader;
  const bool ok = reader.readSkeleton(bytes);
  return handOver(skeletons, reader, ok, registrar, variant);
}

const char* loadSkeletonFromContainer(TSkeletonList& skeletons, const std::string& path,
                                      TSkeletonRegistrar* registrar, TSkeletonVariant variant) {
  TBcfReader reader;
  const bool ok = reader.readSkeleton(path);
  return handOver(skeletons, reader, ok, registrar, variant);
}
