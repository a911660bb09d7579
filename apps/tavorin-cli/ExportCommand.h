// What the export and import commands share: "--type T" and "--skill PATH [INDEX]", the world
// started on the game folder with figure 0 dressed, a skill loaded into the figure's
// animation, and the summary of a mesh written as SKN.
#pragma once

#include <string>

#include "Cli.h"

class TFigure;
class TMesh;
class TSkeletonList;
class TWorld;

struct TExportArgs {
  int type = 0;
  std::string skill;  // "" for none
  int skillIndex = 0;
};

// Takes the options out of args; false on a usage error.
bool cliTakeExportArgs(TCliArgs& args, TExportArgs& out);

// Starts the world on the folder as the program does and dresses figure 0 as the type;
// nullptr with the message set when that fails.
TFigure* cliStartExportFigure(TWorld& world, const std::string& folder, int type,
                              std::string& message);

// Loads the skill into the figure's animation for its skeleton; nullptr, else the message.
const char* cliLoadFigureSkill(TWorld& world, TFigure& figure, const TExportArgs& args);

// {"vertices", "faces", "bones": [names]} of a mesh.
nlohmann::json cliSknSummary(const TMesh& mesh, const TSkeletonList& skeletons, int skeleton);
