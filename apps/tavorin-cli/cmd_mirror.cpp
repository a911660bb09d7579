// mirror (--kfd IN.kfd | --skill IN [INDEX]) --skeleton SKEL --out OUT: the animation mirrored
// left to right through the skeleton's mirror links, written in the input's format and read
// back: {"path", "kind", "frames", "length"} of the file written.
#include "CliAnimationFile.h"
#include "CliKeyframes.h"
#include "animation/AnimationMirror.h"
#include "model/PoseMirror.h"

namespace {

const char* const kUsage = "mirror (--kfd IN.kfd | --skill IN [INDEX]) --skeleton SKEL --out OUT";

int runMirror(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kUsage, skeletons)) return code;
  TCliAnimationFile input;
  std::string out;
  bool missing = false;
  if (!input.take(args) || !cliTakeOption(args, "--out", out, missing) || missing ||
      !input.takeIndex(args)) {
    return cliUsage(kUsage);
  }
  TAnimation animation;
  if (const char* message = input.load(animation, skeletons)) return cliFail(message, input.path);
  TPoseMirror mirror;
  mirror.build(skeletons, 0);
  if (!mirrorAnimation(animation, mirror)) return cliFail("Nothing to do", input.path);
  out = cliAbsolute(out);
  if (const char* message = input.save(animation, skeletons, out)) return cliFailSave(message, out);
  TAnimation saved;
  if (const char* message = input.written(out).load(saved, skeletons)) return cliFail(message, out);
  return cliPrint({{"path", out},
                   {"kind", saved.kind},
                   {"frames", saved.frameCount},
                   {"length", saved.length / TAnimation::kFrameMs}});
}

TCliCommand mirrorCommand("mirror", kUsage, "an animation mirrored left to right", runMirror);

}  // namespace
