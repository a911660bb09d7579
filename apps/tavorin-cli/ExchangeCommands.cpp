#include "ExchangeCommands.h"

#include <string>

#include "ExportCommand.h"
#include "animation/Animation.h"
#include "model/GltfExport.h"
#include "model/World.h"

namespace {

const char* const kGltfUsage =
    "export gltf GAMEFOLDER OUT.glb|OUT.gltf [--type T] [--skill PATH [INDEX] | --kfd FILE]";

}  // namespace

int cliRunExportGltf(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TExportArgs common;
  std::string kfd;
  bool missing = false;
  const bool withKeys = cliTakeOption(args, "--kfd", kfd, missing);
  if (missing || !cliTakeExportArgs(args, common) || args.size() != 2 ||
      (withKeys && !common.skill.empty())) {
    return cliUsage(kGltfUsage);
  }
  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message);
  if (!common.skill.empty()) {
    if (const char* failure = cliLoadFigureSkill(world, *figure, common)) return cliFail(failure);
  }
  if (withKeys) {
    if (const char* failure = figure->animation.loadKeyframes(cliAbsolute(kfd), nullptr,
                                                              figure->skeleton, nullptr, false)) {
      return cliFail(failure);
    }
  }
  TGltfSummary summary;
  const std::string out = cliAbsolute(args[1]);
  if (const char* failure = exportGltf(*figure, out, &summary)) return cliFail(failure);
  return cliPrint({{"path", out},
                   {"primitives", summary.primitives},
                   {"vertices", summary.vertices},
                   {"triangles", summary.triangles},
                   {"joints", summary.joints},
                   {"channels", summary.channels},
                   {"frames", summary.frames},
                   {"pictures", summary.pictures}});
}
