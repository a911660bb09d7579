// tavorin-cli pose GAMEFOLDER [--type T] [--figure I]: starts and dresses a figure as the dress
// command does, runs its per-frame update and prints its bone matrices and placement.
// tavorin-cli pose --reach ...: a hand or foot reaching for a point (PoseReach.cpp).
#include <string>

#include "Cli.h"
#include "FigureCommand.h"
#include "PoseReach.h"
#include "scene/Assembly.h"
#include "scene/World.h"

namespace {

const char* const kUsage =
    "pose GAMEFOLDER [--type T] [--figure I] | pose --reach JOINT X Y Z --skeleton SKEL [--kfd "
    "IN.kfd --key T [--out OUT.kfd]]";

int runPose(const TCliArgs& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--reach") return cliRunReach(arguments);
  }
  TFigureCommandArgs args;
  if (!cliFigureCommandArgs(arguments, args)) return cliUsage(kUsage);
  TWorld world;
  std::string message;
  TFigure* figure = cliStartFigure(world, args, message);
  if (!figure) return cliFail(message, cliAbsolute(args.folder));
  figure->setFigureType(args.type);
  // The scan shows Sim1 alone; the figure asked for is shown wherever it stands.
  figure->hidden = 0;
  figure->update();

  nlohmann::json bones = nlohmann::json::array();
  for (int b = 0; b < figure->matrices.boneCount; ++b) {
    const char* name = world.skeletons.boneName(figure->skeleton, b);
    bones.push_back(
        {{"name", name ? name : ""}, {"matrix", cliVector(figure->matrices.bones[b].m, 16)}});
  }
  return cliPrint(
      {{"bones", std::move(bones)}, {"placement", cliVector(figure->matrices.placement.m, 16)}});
}

TCliCommand poseCommand("pose", kUsage,
                        "a dressed figure's bone matrices after the per-frame update", runPose);

}  // namespace
