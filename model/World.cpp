/*
 * Ties the owned parts together through one shared figure context and runs the start-up steps.
 * startUp loads the skeletons, and scanGameFiles later fills the catalogue and raises
 * figureStateLoad for the panel's tick.
 */
#include "model/World.h"

TWorld::TWorld(bool editable) : figures(editable) {
  lights.reset();
  fillFigureContext();
}

TWorld::~TWorld() = default;

TColourRef TWorld::StageColour(bool background) const {
  return lights.stageColour(background);
}

// The first pose library acts as registrar, so it is told of both skeletons as they load.
const char* TWorld::startUp(const std::string& gameFolder) {
  catalogue.addSearchPath(gameFolder);
  return skeletons.loadStartupSkeletons(gameFolder, &poseLibraries[0]);
}

void TWorld::scanGameFiles() {
  scanPending = false;
  catalogue.reload(skeletons, currentPoseLibrary());
  fillFigureContext();
  figures.selectFigure(0, 0);
  // The layout number travels in the context, so it must be set before the dispatch.
  context.selection = 2;  // layout "Sim1"
  figures.dispatch(kCmdLayout, 2);
  figureStateLoad = true;
}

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
