/*
 * Parses the arguments of a one-figure command and starts the world that holds the figure.
 * cliStartFigure does not apply the parsed type, so dressing the figure is left to the caller.
 */
#include "FigureCommand.h"

#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

bool cliFigureCommandArgs(const TCliArgs& arguments, TFigureCommandArgs& out) {
  TCliArgs args = arguments;
  std::string typeText = "0", figureText = "0";
  bool missing = false;
  cliTakeOption(args, "--type", typeText, missing);
  cliTakeOption(args, "--figure", figureText, missing);
  long long type = 0, figure = 0;
  // The ranges are checked as long long before the casts to int, so 4294967296 is refused instead
  // of wrapping to 0. out is written only after every check has passed.
  if (missing || args.size() != 1 || !cliParseInt(typeText, type) ||
      !cliParseInt(figureText, figure) || type < 0 || type >= kOutfitTypes || figure < 0 ||
      figure > 1000000) {
    return false;
  }
  out.folder = cliAbsolute(args[0]);
  out.type = static_cast<int>(type);
  out.figure = static_cast<int>(figure);
  return true;
}

TFigure* cliStartFigure(TWorld& world, const TFigureCommandArgs& args, std::string& message) {
  if (const char* failure = startWorld(world, args.folder).message) {
    message = failure;
    return nullptr;
  }
  TFigure* figure = world.figures.figure(args.figure);
  if (!figure) message = "No figure " + std::to_string(args.figure);
  return figure;
}
