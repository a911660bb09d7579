// tavorin-cli skeleton PATH: one text skeleton file, with every bone's rest values and its
// model-space origin in the rest pose.
#include <string_view>

#include "Cli.h"
#include "model/Skeleton.h"

namespace {

// Loads one text skeleton, derives its rest pose and bone transforms, and prints its bones as one
// JSON document in bone index order. The load has to succeed before the other calls, which all
// work on skeleton 0. The rest pose feeds the transforms; their matrices are not read again, as
// the printed values come from the bone records.
int runSkeleton(const TCliArgs& args) {
  static const char* usage = "skeleton PATH";
  if (args.size() != 1) return cliUsage(usage);

  TSkeletonList list;
  if (const char* message = list.loadTextSkeleton(cliAbsolute(args[0]), nullptr)) {
    // Compared by content, not by address. This failure is reworded around the path as typed;
    // others keep their own message.
    if (std::string_view(message) == skeleton_messages::kNoSkeleton) {
      return cliFail(args[0] + " holds no skeleton");
    }
    return cliFail(message, cliAbsolute(args[0]));
  }
  const int skeleton = 0;
  TPose rest;
  list.restPose(skeleton, rest);
  TBoneMatrixSet matrices;
  list.allBoneTransforms(matrices, skeleton, rest, true);

  const char* name = list.skeletonName(skeleton);
  nlohmann::json bones = nlohmann::json::array();
  for (int b = 0; b < list.boneCount(skeleton); ++b) {
    const TBoneRecord& bone = *list.bone(skeleton, b);
    const float translation[3] = {bone.translation.x, bone.translation.y, bone.translation.z};
    const float rotation[4] = {bone.rotation.w, bone.rotation.x, bone.rotation.y, bone.rotation.z};
    const float position[3] = {bone.position.x, bone.position.y, bone.position.z};
    bones.push_back({{"name", list.boneName(skeleton, b)},
                     {"parent", bone.parent},
                     {"mirror", list.mirrorBone(skeleton, b)},
                     {"translation", cliVector(translation, 3)},
                     {"rotation", cliVector(rotation, 4)},
                     {"position", cliVector(position, 3)}});
  }
  // The name may be null, so both uses test it first. The adult test is case-sensitive: "adult"
  // gives true, "Adult" and an empty name give false.
  return cliPrint(
      {{"name", name ? name : ""}, {"adult", name && name[0] == 'a'}, {"bones", std::move(bones)}});
}

TCliCommand skeletonCommand("skeleton", "skeleton PATH",
                            "a text skeleton file: its bones, rest values and rest positions",
                            runSkeleton);

}  // namespace
