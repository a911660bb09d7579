/*
 * Turns the animation options of a command into one input and picks the loader and saver that fit
 * it. take runs first, because it sets the keyframes flag that takeIndex, load and save branch on.
 * takeIndex runs once the other options are out of args, since it accepts nothing but one index.
 */
#include "CliAnimationFile.h"

#include "animation/SkillHeader.h"

bool TCliAnimationFile::take(TCliArgs& args) {
  std::string kfd, skill;
  bool missing = false;
  const bool hasKfd = cliTakeOption(args, "--kfd", kfd, missing);
  const bool hasSkill = cliTakeOption(args, "--skill", skill, missing);
  // Equal flags mean that both options or neither were given, so one comparison turns down both
  // cases.
  if (missing || hasKfd == hasSkill) return false;
  keyframes = hasKfd;
  path = cliAbsolute(hasKfd ? kfd : skill);
  return true;
}

bool TCliAnimationFile::takeIndex(TCliArgs& args) {
  // With no argument left this succeeds and index keeps its 0; two or more fail, as does any
  // argument left beside a keyframe file.
  if (keyframes || args.size() != 1) return args.empty();
  long long value = 0;
  if (!cliParseInt(args[0], value) || value < 0 || value > 0x7FFFFFFF) return false;
  index = static_cast<int>(value);
  args.clear();
  return true;
}

const char* TCliAnimationFile::load(TAnimation& animation, const TSkeletonList& skeletons) const {
  if (keyframes) return animation.loadKeyframes(path, nullptr, 0, nullptr, false);
  return cliLoadSkill(animation, path, index, skeletons);
}

const char* cliLoadSkill(TAnimation& animation, const std::string& path, int index,
                         const TSkeletonList& skeletons) {
  if (!isTextContainerName(path))
    return animation.loadSkillBinary(path, index, skeletons, 0, false);
  if (index != 0) return kCliNoTextSkill;
  return animation.loadSkillText(path, skeletons, 0, false);
}

const char* TCliAnimationFile::save(TAnimation& animation, const TSkeletonList& skeletons,
                                    const std::string& out) const {
  if (keyframes) {
    // Start and end poses named in a library would replace the changed first and last keys.
    animation.startPose = animation.endPose = -1;
    return animation.saveKeyframes(out, nullptr, 0) ? nullptr : "Failed to open file for write";
  }
  return animation.saveCfp(skeletons, 0, out);
}

TCliAnimationFile TCliAnimationFile::written(const std::string& out) const {
  TCliAnimationFile file = *this;
  file.path = out;
  // The input's index belongs to the input's container: a skill loaded from index 3 is read back
  // from out at 0.
  file.index = 0;
  return file;
}
