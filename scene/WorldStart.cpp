/*
 * Brings a world from a game folder to the point where a first frame can be drawn, and moves its
 * settings between the workspace file and the objects that own them. startWorld is the main path,
 * and its order matters: the workspace settings reach the catalogue before the game files are
 * scanned, and default parts are chosen from the catalogue after that scan. Reading and writing
 * hand each section to its owner through callbacks.
 */
#include "scene/WorldStart.h"

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "render/ViewScene.h"
#include "scene/Assembly.h"
#include "scene/Workspace.h"
#include "scene/World.h"

std::string programFolderOf(const std::string& programPath) {
  // Both separators count, so "C:\Game/app.exe" gives "C:\Game"; a bare "app.exe" gives an empty
  // folder.
  const size_t cut = programPath.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : programPath.substr(0, cut);
}

TWorldStart startWorld(TWorld& world, const std::string& gameFolder,
                       TGraphicsOptions* workspaceOptions) {
  TWorldStart started;
  started.message = world.startUp(gameFolder);
  if (workspaceOptions) started.workspaceRead = readWorkspace(world, *workspaceOptions, gameFolder);
  markLightsChanged(world);
  world.scanGameFiles();
  assembly::applyDefaults(world.figures, world.catalogue);
  return started;
}

bool readWorkspace(TWorld& world, TGraphicsOptions& options, const std::string& programFolder) {
  TTokenLine scratch;
  const std::vector<TSectionReader> readers = {
      [&](const char* first, TByteCursor& text) {
        return world.readCameraSection(first, scratch, text);
      },
      [&](const char* first, TByteCursor& text) {
        TTokenLine tag;
        tag.splitString(first, ' ');
        return world.catalogue.readWorkspaceSection(tag, text);
      },
      [&](const char* first, TByteCursor& text) { return options.readSection(first, text); },
  };
  // The readers run inside this call; on failure the lights are left without a recompute.
  if (!readWorkspaceFile(workspacePath(programFolder), readers)) return false;
  // The camera and the lights show the values read.
  for (TLight& record : world.lights.records) record.recompute();
  return true;
}

bool writeWorkspace(const TWorld& world, const TGraphicsOptions& options,
                    const std::string& programFolder) {
  return writeWorkspaceFile(
      workspacePath(programFolder),
      {[&](FILE* f) { world.writeCameraSection(f); }, [&](FILE* f) { options.writeSection(f); },
       [&](FILE* f) { world.catalogue.writeWorkspaceSections(f); }});
}

void markLightsChanged(TWorld& world) {
  world.lights.ambientChanged = true;
  for (bool& changed : world.lights.lightChanged) changed = true;
}

void dressFigures(TWorld& world, int figureType, int layout) {
  assembly::applyDefaults(world.figures, world.catalogue);
  for (int i = 0; i < TFigureSet::kStartFigures; ++i) {
    // Empty figure slots are skipped, so fewer than four figures is fine.
    if (TFigure* figure = world.figures.figure(i)) figure->setFigureType(figureType);
  }
  // Without a figure 0, skeleton 0 is passed instead.
  world.figures.selectFigure(0, world.figures.figure(0) ? world.figures.figure(0)->skeleton : 0);
  world.figures.arrangeForLayout(layout);
}
