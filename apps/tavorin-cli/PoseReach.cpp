// tavorin-cli pose --reach JOINT X Y Z --skeleton SKEL [--kfd IN.kfd --key T [--out OUT.kfd]]:
// the hand or foot JOINT reaches for the point (X, Y, Z) of the figure's own space, from the
// skeleton's rest pose or from the key at time T (frames) of a keyframe animation, with the
// two bones above it. Prints the joint angles of the limb; with --out the changed key is
// saved into a copy of the animation.
#include <cstdlib>
#include <string>

#include "Cli.h"
#include "CliKeyframes.h"
#include "animation/Animation.h"
#include "model/LimbReach.h"
#include "model/Skeleton.h"

namespace {

const char* const kUsage =
    "pose --reach JOINT X Y Z --skeleton SKEL [--kfd IN.kfd --key T [--out OUT.kfd]]";

nlohmann::json jointAngles(const TSkeletonList& skeletons, const TPose& pose, int joint) {
  const TQuaternion& q = pose.rotation(joint);
  const TVector3 a = sliderAngles(q);
  const float rotation[4] = {q.w, q.x, q.y, q.z}, angles[3] = {a.x, a.y, a.z};
  const char* name = skeletons.boneName(0, joint);
  return {{"name", name ? name : ""},
          {"rotation", cliVector(rotation, 4)},
          {"angles", cliVector(angles, 3)}};
}

}  // namespace

int cliRunReach(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::string kfd, keyText, out;
  bool missing = false;
  const bool withKeys = cliTakeOption(args, "--kfd", kfd, missing);
  const bool withKey = cliTakeOption(args, "--key", keyText, missing);
  const bool withOut = cliTakeOption(args, "--out", out, missing);
  long long keyTime = 0;
  TVector3 target;
  if (missing || withKeys != withKey || (withOut && !withKeys) || args.size() != 5 ||
      args[0] != "--reach" || !cliParseReal(args[2], target.x) ||
      !cliParseReal(args[3], target.y) || !cliParseReal(args[4], target.z) ||
      (withKey && !cliParseInt(keyText, keyTime))) {
    return cliUsage(kUsage);
  }
  const int joint = skeletons.boneIndex(0, args[1].c_str());
  TLimb limb;
  if (joint < 0 || !findLimb(skeletons, 0, joint, limb)) {
    return cliFail("No limb ends at joint " + args[1]);
  }

  TAnimation animation;
  TPose rest;
  skeletons.restPose(0, rest);
  TPose* pose = &rest;
  if (withKeys) {
    if (const char* message =
            animation.loadKeyframes(cliAbsolute(kfd), nullptr, 0, nullptr, false)) {
      return cliFail(message, cliAbsolute(kfd));
    }
    pose = nullptr;
    for (int k = 0; k < animation.frameCount; ++k) {
      TPose* key = animation.frame(k);
      if (key && key->owner[0] == keyTime) pose = key;
    }
    if (!pose) return cliFail("No key at time " + keyText, cliAbsolute(kfd));
  }
  const TReachResult result = reachJoint(skeletons, 0, *pose, limb, target);
  if (withOut) {
    animation.unchanged = false;
    if (!animation.saveKeyframes(cliAbsolute(out), nullptr, 0)) {
      return cliFailSave("Save failed", cliAbsolute(out));
    }
  }
  const float end[3] = {result.end.x, result.end.y, result.end.z};
  return cliPrint(
      {{"joint", args[1]},
       {"reached", result.reached},
       {"stretched", result.stretched},
       {"distance", cliReal(result.distance)},
       {"end", cliVector(end, 3)},
       {"bend", cliReal(limbBend(skeletons, 0, *pose, limb))},
       {"joints",
        {jointAngles(skeletons, *pose, limb.upper), jointAngles(skeletons, *pose, limb.middle),
         jointAngles(skeletons, *pose, limb.end)}}});
}
