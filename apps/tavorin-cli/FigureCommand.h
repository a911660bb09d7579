// What the commands on one figure of a started world share: their arguments
// "GAMEFOLDER [--type T] [--figure I]" and starting the world as the program does.
#pragma once

#include <string>

#include "Cli.h"

class TFigure;
class TWorld;

struct TFigureCommandArgs {
  std::string folder;
  int type = 0;
  int figure = 0;
};

// False on a usage error.
bool cliFigureCommandArgs(const TCliArgs& arguments, TFigureCommandArgs& out);

// Starts the world on the game folder (start-up, scan, default characters) and returns the
// figure asked for; nullptr with the message set when the world does not start or there is
// no such figure.
TFigure* cliStartFigure(TWorld& world, const TFigureCommandArgs& args, std::string& message);
