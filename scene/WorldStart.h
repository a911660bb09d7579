// The world as the program starts it, and its workspace file: start-up with the program
// folder, the sections of the workspace file read and written by their owners, and the first
// dressing of the figures once the game files are scanned.
#pragma once

#include <string>

class TWorld;
struct TGraphicsOptions;

// The folder of a program path: the path cut at its last separator.
std::string programFolderOf(const std::string& programPath);

// The game folder becomes the catalogue's first search path and the skeletons are loaded;
// nullptr or the skeleton loader's message (start-up goes on after showing it).
const char* startWorld(TWorld& world, const std::string& programFolder);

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

// Scans the game files when a scan is pending, then dresses the first four figures as the
// given figure type with the default parts, and applies the layout (2 is "Sim1").
void dressFigures(TWorld& world, int figureType, int layout);
