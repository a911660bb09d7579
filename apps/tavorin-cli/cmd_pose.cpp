// tavorin-cli pose GAMEFOLDER [--type T] [--figure I]: starts and dresses a figure as the dress
// command does, runs its per-frame update and prints its bone matrices and placement.
#include <string>

#include "Cli.h"
#include "assets/Assembly.h"
#include "model/World.h"

namespace {

const char* const kUsage = "pose GAMEFOLDER [--type T] [--figure I]";

int runPose(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  std::string typeText = "0", figureText = "0";
  bool missing = false;
  cliTakeOption(args, "--type", typeText, missing);
  cliTakeOption(args, "--figure", figureText, missing);
  long long type = 0, figureIndex = 0;
  if (missing || args.size() != 1 || !cliParseInt(typeText, type) ||
      !cliParseInt(figureText, figureIndex) || type < 0 || type >= kOutfitTypes) {
    return cliUsage(kUsage);
  }
  TWorld world;
  if (const char* message = assembly::startWorld(world, cliAbsolute(args[0]))) {
    return cliFail(message);
  }
  TFigure* figure = world.figures.figure(static_cast<int>(figureIndex));
  if (!figure) return cliFail("No figure " + figureText);
  figure->setFigureType(static_cast<int>(type));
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
