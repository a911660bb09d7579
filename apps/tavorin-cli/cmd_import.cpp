// tavorin-cli import obj GAMEFOLDER IN.obj [--type T] [--skn OUT.skn]: a world started on
// GAMEFOLDER as the program starts it, figure 0 dressed as figure type T; IN.obj imported as
// a prop of the figure, bound to its skeleton (IN's ".rev" file used when present). With
// --skn the imported prop is then written as an SKN mesh.
#include <string>

#include "Cli.h"
#include "ExchangeCommands.h"
#include "ExportCommand.h"
#include "mesh/Skn.h"
#include "scene/World.h"

namespace {

const char* const kUsage =
    "import obj GAMEFOLDER IN.obj [--type T] [--skn OUT.skn] | import bvh FILE --skeleton SKEL "
    "[--map MAP] --out SKILL.cmx";

int runImport(const TCliArgs& arguments) {
  if (!arguments.empty() && arguments[0] == "bvh") {
    return cliRunImportBvh(TCliArgs(arguments.begin() + 1, arguments.end()));
  }
  if (arguments.empty() || arguments[0] != "obj") return cliUsage(kUsage);
  TCliArgs args(arguments.begin() + 1, arguments.end());
  TExportArgs common;
  std::string skn;
  bool missing = false;
  const bool toSkn = cliTakeOption(args, "--skn", skn, missing);
  if (missing || !cliTakeExportArgs(args, common) || !common.skill.empty() || args.size() != 2)
    return cliUsage(kUsage);

  TWorld world;
  std::string message;
  TFigure* figure = cliStartExportFigure(world, args[0], common.type, message);
  if (!figure) return cliFail(message, cliAbsolute(args[0]));
  const char* error = figure->importProp(cliAbsolute(args[1]));
  TMesh* prop = figure->part(figure->currentPart);
  bool sknFailed = false;
  if (!error && toSkn) {
    figure->makeCurrent();
    error = exportSkn(*prop, cliAbsolute(skn), figure->skeleton);
    sknFailed = error != nullptr;
  }
  // Counted after the export, which gives the file one vertex per distinct position, normal
  // and texture coordinate.
  nlohmann::json result = cliSknSummary(*prop, world.skeletons, figure->skeleton);
  result["error"] = error ? nlohmann::json(error) : nlohmann::json(nullptr);
  cliPrint(result);
  if (!error) return 0;
  // The failure names the file it concerns: the SKN written, or the OBJ read.
  return sknFailed ? cliFailSave(error, cliAbsolute(skn)) : cliFail(error, cliAbsolute(args[1]));
}

TCliCommand importCommand("import", kUsage,
                          "an OBJ file imported as a bound prop of the dressed figure, and "
                          "optionally written as SKN; a BVH motion imported as a skill",
                          runImport);

}  // namespace
