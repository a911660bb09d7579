/*
 * Ties the scene's parts together through one shared figure context and plays the sequencer's
 * actions on the figures. Construction fills the context, startUp adds the first search path and
 * loads the start-up skeletons, and scanGameFiles then reloads the catalogue against them.
 * Starting or advancing an action puts its arguments in the context before a command goes to one
 * figure or to the whole set, because the command call itself carries no entries or elapsed time.
 */
#include "scene/World.h"

#include "scene/CatalogueCfp.h"

TWorld::TWorld(bool editable) : figures(editable) {
  lights.reset();
  fillFigureContext();
}

TWorld::~TWorld() = default;

TColourRef TWorld::StageColour(bool background) const {
  return lights.stageColour(background);
}

const char* TWorld::startUp(const std::string& gameFolder) {
  catalogue.addSearchPath(gameFolder);
  return skeletons.loadStartupSkeletons(gameFolder, &poseLibraries[0]);
}

void TWorld::scanGameFiles() {
  scanPending = false;
  catalogue.reload(skeletons, currentPoseLibrary());
  fillFigureContext();
  figures.selectFigure(0, 0);
  figures.arrangeForLayout(2);  // "Sim1"
}

// The context holds pointers to this world's own members, so it stays valid only as long as the
// world does. Of these pointers only poseLibrary varies, with currentLibrary.
void TWorld::fillFigureContext() {
  context.skeletons = &skeletons;
  context.catalogue = &catalogue;
  context.figures = &figures;
  context.poseLibrary = currentPoseLibrary();
  context.sequencer = &sequencer;
  context.morphNames = &morphNames;
  figures.setContext(&context);
  context.makeCurrent();
}

void TWorld::newPoseLibrary(const char* path) {
  currentPoseLibrary()->create(skeletons, path);
}

// A slot outside 0 to 3 is ignored and the active library stays. The context keeps its own
// pointer, which would go on naming the previous slot's library if it were not set here.
void TWorld::setCurrentLibrary(int slot) {
  if (slot < 0 || slot >= kPoseLibraries) return;
  currentLibrary = slot;
  context.poseLibrary = currentPoseLibrary();
}

void TWorld::resetCameraAndLights() {
  lights.reset();
  viewItem = 0;
  backgroundShown = false;
}

void TWorld::advanceFigureAnimations(int elapsed) {
  figures.advanceAnimations(elapsed);
}

// A target with no figure gives 0, which advanceAction reports as false.
int TWorld::actionCommand(int code, int target) {
  if (target == kEveryFigure) return figures.dispatch(code, 2);
  TFigure* player = figures.figure(target);
  return player ? player->command(code, 1) : 0;
}

// Copies up to the shorter of the two lists: surplus entries are dropped, and selections past the
// last entry keep their earlier values.
void TWorld::startAction(const std::vector<int>& entries, int target) {
  std::vector<int>& selections = context.animationSelections;
  for (size_t k = 0; k < entries.size() && k < selections.size(); ++k) selections[k] = entries[k];
  actionCommand(kCmdStartAction, target);
}

// The elapsed time travels in context.selection, so it replaces the value held there.
bool TWorld::advanceAction(int elapsed, int target) {
  context.selection = elapsed;
  return actionCommand(kCmdAdvance, target) > 0;
}

void TWorld::putAnimationsAside() {
  figures.saveClipStates();
}

void TWorld::giveAnimationsBack() {
  figures.restoreClipStates();
}

// Without a player the clip is loaded for skeleton 0. An entry that is neither a skill nor a
// keyframe file gets the same message as a missing one.
const char* TWorld::loadActionClip(TAnimation& clip, int entry, int figure) {
  const TCatalogueEntry* found = catalogue.entry(entry);
  if (!found) return sequencer_messages::kUnrecognised;
  const TFigure* player = figures.figure(figure);
  const int skeleton = player ? player->skeleton : 0;
  switch (found->kind()) {
    case TCatalogueEntry::kKindSkill:
      return loadCatalogueCfp(clip, entry, catalogue, skeletons, skeleton);
    case TCatalogueEntry::kKindKeyframe: {
      // An archived keyframe file is read from its copy in the temporary file.
      const char* message = nullptr;
      const std::string path = catalogue.extractedPath(entry, &message);
      if (message) return message;
      clip.kind = TAnimation::kKeyframeClip;
      return clip.loadKeyframes(path, currentPoseLibrary(), skeleton, &morphNames, true);
    }
    default:
      return sequencer_messages::kUnrecognised;
  }
}

void TWorld::writeFigureRecords(FILE* file) {
  figures.writeFigureRecords(file);
}

const char* TWorld::readFigureRecords(TTokenLine& tokens, TByteCursor& text) {
  return figures.readFigureRecords(tokens, text);
}
