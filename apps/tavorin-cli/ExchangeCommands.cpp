/*
 * Runs the three exchange commands, each as a chain of taking the options, loading, converting,
 * writing and printing a summary. Every run works on its own copy of the arguments, and the first
 * stage that fails ends it with an exit code, so the summary is printed only after the output was
 * written. The BVH commands need just a skeleton, held as skeleton 0 of a local list; the glTF
 * command starts a whole world and exports its figure 0.
 */
#include "ExchangeCommands.h"

#include <string>

#include "CliAnimationFile.h"
#include "CliKeyframes.h"
#include "ExportCommand.h"
#include "animation/Animation.h"
#include "animation/BvhRetarget.h"
#include "platform/FileIO.h"
#include "scene/GltfExport.h"
#include "scene/World.h"

namespace {

const char* const kGltfUsage =
    "export gltf GAMEFOLDER OUT.glb|OUT.gltf [--type T] [--skill PATH [INDEX] | --kfd FILE]";

const char* const kImportBvhUsage = "import bvh FILE --skeleton SKEL [--map MAP] --out SKILL.cmx";
const char* const kExportBvhUsage =
    "export bvh (--skill IN [INDEX] | --kfd IN) --skeleton SKEL --out OUT.bvh";

}  // namespace

int cliRunImportBvh(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  // A nonzero code is already the exit status, with its message printed. The skeleton is loaded
  // before the remaining options are looked at, so an unusable one is reported ahead of a usage
  // error in them.
  if (int code = cliTakeSkeleton(args, kImportBvhUsage, skeletons)) return code;
  std::string mapPath, out;
  bool missing = false;
  const bool withMap = cliTakeOption(args, "--map", mapPath, missing);
  // missing may also have been set by --map above. The BVH file has to be the one argument left:
  // an unknown option stays in args and spoils the count.
  if (!cliTakeOption(args, "--out", out, missing) || missing || args.size() != 1) {
    return cliUsage(kImportBvhUsage);
  }
  const std::string in = cliAbsolute(args[0]);
  TBvhMotion motion;
  if (const char* message = readBvhFile(in, motion)) return cliFail(in + ": " + message);
  TBvhJointMap map;
  if (withMap) {
    if (const char* message = readBvhJointMap(cliAbsolute(mapPath), map)) {
      return cliFail(cliAbsolute(mapPath) + ": " + message);
    }
  }
  TAnimation animation;
  TBvhImportReport report;
  // Without --map a null pointer is passed instead of the empty map, which keeps "no map given"
  // distinct from a map file without entries.
  if (const char* message =
          bvhToAnimation(motion, withMap ? &map : nullptr, skeletons, 0, animation, &report)) {
    return cliFail(in + ": " + message);
  }
  out = cliAbsolute(out);
  if (const char* message = animation.saveCfp(skeletons, 0, out))
    return cliFail(out + ": " + message);
  // Starting from an object prints {} when no joint was mapped; a default json value would print
  // null.
  nlohmann::json mapped = nlohmann::json::object();
  for (const auto& [joint, bone] : report.mapped) mapped[joint] = bone;
  return cliPrint({{"path", out},
                   {"cfp", animation.cfpPath},
                   {"frames", animation.frameCount},
                   {"sourceFrames", report.sourceFrames},
                   {"scale", cliReal(report.scale)},
                   {"mapped", std::move(mapped)}});
}

int cliRunExportBvh(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TSkeletonList skeletons;
  if (int code = cliTakeSkeleton(args, kExportBvhUsage, skeletons)) return code;
  TCliAnimationFile input;
  std::string out;
  bool missing = false;
  // The order of these calls matters: takeIndex accepts only an index, so the input and --out must
  // be gone by then. From "--skill a.cmx 2 --out b.bvh" they leave just "2".
  if (!input.take(args) || !cliTakeOption(args, "--out", out, missing) || missing ||
      !input.takeIndex(args)) {
    return cliUsage(kExportBvhUsage);
  }
  TAnimation animation;
  if (const char* message = input.load(animation, skeletons)) {
    return cliFail(cliAbsolute(input.path) + ": " + message);
  }
  TBvhMotion motion;
  // Both kinds of input are reduced to a list of poses here, so keyframes and skills share the
  // rest of the path.
  if (const char* message = posesToBvh(animationPoses(animation), skeletons, 0, motion)) {
    return cliFail(message, cliAbsolute(input.path));
  }
  out = cliAbsolute(out);
  // The whole text is made in memory before the output is touched, so a failed load or conversion
  // leaves an existing file as it was.
  const std::string text = bvhText(motion);
  if (!platform::writeFileAtomic(out, text.data(), text.size())) {
    return cliFailSave("Failed to open output file", out);
  }
  return cliPrint({{"path", out},
                   {"joints", motion.joints.size()},
                   {"channels", motion.channelCount},
                   {"frames", motion.frames}});
}

int cliRunExportGltf(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TExportArgs common;
  std::string kfd;
  bool missing = false;
  const bool withKeys = cliTakeOption(args, "--kfd", kfd, missing);
  // Once the options are out, the game folder and the output must remain. A skill and a keyframe
  // file would both load into the figure's one animation, so giving both is a usage error.
  if (missing || !cliTakeExportArgs(args, common) || args.size() != 2 ||
      (withKeys && !common.skill.empty())) {
    return cliUsage(kGltfUsage);
  }
  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message, cliAbsolute(args[0]));
  if (!common.skill.empty()) {
    if (const char* failure = cliLoadFigureSkill(world, *figure, common)) {
      return cliFail(failure, common.skill);
    }
  }
  // Keys are loaded for the figure's own skeleton. With neither option the figure's animation
  // stays as the start left it.
  if (withKeys) {
    if (const char* failure = figure->animation.loadKeyframes(cliAbsolute(kfd), nullptr,
                                                              figure->skeleton, nullptr, false)) {
      return cliFail(failure, cliAbsolute(kfd));
    }
  }
  TGltfSummary summary;
  const std::string out = cliAbsolute(args[1]);
  // cliFailSave adds the system's reason for a failed save; cliStartExportFigure cleared any
  // failure left from the start, so an old reason is not reported here.
  if (const char* failure = exportGltf(*figure, out, &summary)) return cliFailSave(failure, out);
  return cliPrint({{"path", out},
                   {"primitives", summary.primitives},
                   {"vertices", summary.vertices},
                   {"triangles", summary.triangles},
                   {"joints", summary.joints},
                   {"channels", summary.channels},
                   {"frames", summary.frames},
                   {"pictures", summary.pictures}});
}
