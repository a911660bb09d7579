// What the animation tool commands share: an animation given as --kfd IN or --skill IN
// [INDEX] (a name ending in "cmx", any case, is a text container), loaded for skeleton 0 and
// written back in its own format.
#pragma once

#include <string>

#include "Cli.h"
#include "animation/Animation.h"
#include "model/Skeleton.h"

// The skill at index of the container at path: a text container holds one skill, so any
// other index than 0 is no skill (the message says so). nullptr, or the loader's message.
const char* cliLoadSkill(TAnimation& animation, const std::string& path, int index,
                         const TSkeletonList& skeletons);
inline constexpr const char* kCliNoTextSkill = "No skill at that index: a text container holds one";

struct TCliAnimationFile {
  bool keyframes = false;
  std::string path;
  int index = 0;

  // Takes --kfd IN or --skill IN; false when neither or both are given (a usage error).
  bool take(TCliArgs& args);
  // Once every option is taken: a skill's INDEX, the one argument left. false when anything
  // else is left.
  bool takeIndex(TCliArgs& args);
  // nullptr, or the loader's message.
  const char* load(TAnimation& animation, const TSkeletonList& skeletons) const;
  // Writes the animation in the input's format: keys as ".kfd" (no library pose names), a
  // skill as cfp-save writes it (text and binary containers and the CFP file). nullptr or the
  // message.
  const char* save(TAnimation& animation, const TSkeletonList& skeletons,
                   const std::string& out) const;
  // The written file read back as it was loaded.
  TCliAnimationFile written(const std::string& out) const;
};
