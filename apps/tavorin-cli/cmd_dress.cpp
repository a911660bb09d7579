// tavorin-cli dress GAMEFOLDER [--type T] [--figure I]: starts a world on the game folder as
// the program does (start-up, scan, default characters), dresses figure I as figure type T
// and lists its parts.
#include <string>

#include "Cli.h"
#include "FigureCommand.h"
#include "scene/Assembly.h"
#include "scene/World.h"

namespace {

const char* const kUsage = "dress GAMEFOLDER [--type T] [--figure I]";

nlohmann::json nameOrNull(const TFileCatalogue& catalogue, int entry) {
  const std::string name = catalogue.displayName(entry);
  return entry >= 0 && !name.empty() ? nlohmann::json(name) : nlohmann::json(nullptr);
}

int runDress(const TCliArgs& arguments) {
  TFigureCommandArgs args;
  if (!cliFigureCommandArgs(arguments, args)) return cliUsage(kUsage);
  TWorld world;
  std::string message;
  TFigure* figure = cliStartFigure(world, args, message);
  if (!figure) return cliFail(message, cliAbsolute(args.folder));
  const char* errors[kOutfitParts] = {};
  figure->setFigureType(args.type, errors);

  nlohmann::json parts = nlohmann::json::array();
  for (int p = 0; p < figure->partCount(); ++p) {
    const TMesh& part = *figure->part(p);
    const char* error = p < kOutfitParts ? errors[p] : nullptr;
    parts.push_back({{"slot", p},
                     {"mesh", nameOrNull(world.catalogue, part.meshIndex)},
                     {"texture", nameOrNull(world.catalogue, part.textureIndex)},
                     {"loaded", part.loaded != 0},
                     {"error", error ? nlohmann::json(error) : nlohmann::json(nullptr)}});
  }
  return cliPrint({{"skeleton", figure->skeleton}, {"parts", std::move(parts)}});
}

TCliCommand dressCommand("dress", kUsage,
                         "dresses a figure of a started world as a figure type; its parts",
                         runDress);

}  // namespace
