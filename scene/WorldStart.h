// The world as every program starts it, and its workspace file: start-up on the game folder,
// the sections of the workspace file read and written by their owners, and the dressing of the
// figures as a layout of one figure type.
#pragma once

#include <string>

class TWorld;
struct TGraphicsOptions;

// The folder of a program path: the path cut at its last separator.
std::string programFolderOf(const std::string& programPath);

struct TWorldStart {
  const char* message = nullptr;  // the skeleton loader's (start-up goes on after showing it)
  bool workspaceRead = false;
};

// Starts the world on the game folder, once, as the window, the command line and the
// off-screen renderer do: the folder becomes the catalogue's first search path and the two human
// skeletons are loaded; with view options, the folder's workspace file is read into the world,
// the catalogue and those options; the lights are marked changed for the first frame; the game
// files are scanned (figure 0 current, layout "Sim1") and the default characters fill every
// figure's unset part choices.
TWorldStart startWorld(TWorld& world, const std::string& gameFolder,
                       TGraphicsOptions* workspaceOptions = nullptr);

// Reads "\\Tavorin7.ind" of the program folder: the world's "<camera>", the catalogue's
// "<path>" and "<filepath>" and the view's "<frame>"; the camera and light matrices then
// follow the values read. False when there is no such file.
bool readWorkspace(TWorld& world, TGraphicsOptions& options, const std::string& programFolder);
// Writes "<camera>", "<frame>" and the catalogue's sections; false when the file cannot be
// written (the old file is then left as it was).
bool writeWorkspace(const TWorld& world, const TGraphicsOptions& options,
                    const std::string& programFolder);

// Marks the ambient light and the three lights changed, so that the first frame sets them up.
void markLightsChanged(TWorld& world);

// Dresses the first four figures of a started world as the given figure type with the
// default parts, and applies the layout (2 is "Sim1").
void dressFigures(TWorld& world, int figureType, int layout);
