// cfp-keys PATH [INDEX] --skeleton SKEL --samples N --out OUT.kfd: one skill of a skill
// container (a name ending in "cmx", any case, is a text container) saved as keys: N frames
// sampled evenly, then the last. Prints the saved keys as `kfd show` does.
#include <string>

#include "CliAnimationFile.h"
#include "CliKeyframes.h"
#include "animation/SkillHeader.h"

namespace {

const char* const kUsage = "cfp-keys PATH [INDEX] --skeleton SKEL --samples N --out OUT.kfd";

int runCfpKeys(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  std::string out, samplesText;
  bool missing = false;
  long long samples = 0, index = 0;
  if (!cliTakeOption(args, "--out", out, missing) || missing ||
      !cliTakeOption(args, "--samples", samplesText, missing) || missing || args.empty() ||
      args.size() > 2 || !cliParseInt(samplesText, samples) || samples < 1 ||
      samples > 0x7FFFFFFF) {
    return cliUsage(kUsage);
  }
  if (args.size() == 2 && (!cliParseInt(args[1], index) || index < 0 || index > 0x7FFFFFFF)) {
    return cliUsage(kUsage);
  }
  const std::string path = cliAbsolute(args[0]);
  TAnimation animation;
  const char* message = cliLoadSkill(animation, path, static_cast<int>(index), skeletons);
  if (message) return cliFail(message, path);
  const std::string target = cliAbsolute(out);
  if (!animation.saveKeyframes(target, nullptr, static_cast<int>(samples))) {
    return cliFailSave("Save failed", target);
  }
  TAnimation saved;
  if (const char* reread = saved.loadKeyframes(target, nullptr, 0, nullptr, false)) {
    return cliFail(reread, target);
  }
  return cliPrint(cliKeyframeDocument(saved, {}));
}

TCliCommand cfpKeysCommand("cfp-keys", kUsage, "one skill saved as a keyframe animation",
                           runCfpKeys);

}  // namespace
