// loop-check (--kfd IN | --skill IN [INDEX]) --skeleton SKEL [--fix N --out OUT]: how far the
// animation's last frame is from its first, {"worstJoint", "degrees", "translation",
// "joints": [{"name", "degrees"} (and "translation" for joints 0 and 1)...]}. With --fix the
// seam is mended over the last N frames, the animation written to OUT in the input's format,
// and the file written checked again ("mended": the same report, with its "path").
#include "CliAnimationFile.h"
#include "CliKeyframes.h"
#include "animation/LoopSeam.h"

namespace {

const char* const kUsage =
    "loop-check (--kfd IN | --skill IN [INDEX]) --skeleton SKEL [--fix N --out OUT]";

nlohmann::json jointName(const TSkeletonList& skeletons, int joint) {
  if (joint < 0) return nullptr;
  const char* name = skeletons.boneName(0, joint);
  return name ? std::string(name) : "joint " + std::to_string(joint);
}

nlohmann::json seamDocument(const TSeamReport& seam, const TSkeletonList& skeletons) {
  nlohmann::json joints = nlohmann::json::array();
  for (const TSeamJoint& joint : seam.joints) {
    nlohmann::json entry = {{"name", jointName(skeletons, joint.joint)},
                            {"degrees", cliReal(joint.degrees)}};
    if (joint.joint < 2) entry["translation"] = cliReal(joint.translation);
    joints.push_back(std::move(entry));
  }
  return {{"worstJoint", jointName(skeletons, seam.worstJoint)},
          {"degrees", cliReal(seam.degrees)},
          {"translation", cliReal(seam.translation)},
          {"frames", nlohmann::json()},
          {"joints", std::move(joints)}};
}

nlohmann::json report(const TAnimation& animation, const TSkeletonList& skeletons) {
  nlohmann::json document = seamDocument(loopSeam(animation), skeletons);
  document["frames"] = playedFrameCount(animation);
  return document;
}

int runLoopCheck(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  TCliAnimationFile input;
  std::string fixText, out;
  bool missing = false;
  if (!input.take(args)) return cliUsage(kUsage);
  const bool fix = cliTakeOption(args, "--fix", fixText, missing);
  const bool hasOut = cliTakeOption(args, "--out", out, missing);
  long long n = 0;
  if (missing || fix != hasOut || !input.takeIndex(args) ||
      (fix && (!cliParseInt(fixText, n) || n < 1 || n > 0x7FFFFFFF))) {
    return cliUsage(kUsage);
  }
  TAnimation animation;
  if (const char* message = input.load(animation, skeletons)) return cliFail(message, input.path);
  if (playedFrameCount(animation) < 1) return cliFail("Nothing to do", input.path);
  nlohmann::json document = report(animation, skeletons);
  if (fix) {
    if (const char* message = mendLoopSeam(animation, static_cast<int>(n))) {
      return cliFail(message, input.path);
    }
    out = cliAbsolute(out);
    if (const char* message = input.save(animation, skeletons, out)) {
      return cliFailSave(message, out);
    }
    TAnimation saved;
    if (const char* message = input.written(out).load(saved, skeletons)) {
      return cliFail(message, out);
    }
    nlohmann::json mended = report(saved, skeletons);
    mended["path"] = out;
    document["mended"] = std::move(mended);
  }
  return cliPrint(document);
}

TCliCommand loopCheckCommand("loop-check", kUsage,
                             "the jump from an animation's last frame to its first, and its mend",
                             runLoopCheck);

}  // namespace
