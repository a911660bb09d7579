// The world: the scene root that owns everything the program shows and edits — the skeleton
// list, the camera and the three lights with the stage colours, the file catalogue, the morph
// channel names, the figure context, the sequencer, the figure set and the four pose
// libraries — and ties them together through the figure context.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "assets/Catalogue.h"
#include "model/LightRig.h"
#include "model/NameTable.h"
#include "model/Skeleton.h"
#include "poselib/PoseLibrary.h"
#include "scene/Figure.h"
#include "sequencer/Sequencer.h"

class TByteCursor;
class TTokenLine;

class TWorld : private TSequencerStage {
 public:
  static constexpr int kPoseLibraries = 4;

  // The figure set is created editable (or not) with four figures; the records are
  // initialised and the figure context filled.
  explicit TWorld(bool editable = true);
  virtual ~TWorld();
  TWorld(const TWorld&) = delete;
  TWorld& operator=(const TWorld&) = delete;

  // The colour of record 0 when the flag is set, else the highlight colour.
  virtual TColourRef StageColour(bool background) const;

  // The game folder becomes the catalogue's first search path and the two human skeletons
  // are loaded from it. nullptr, or the loader's message (the caller shows it and goes on).
  const char* startUp(const std::string& gameFolder);
  // Scans the game files into the catalogue, then selects figure 0 with its part 0 and
  // skeleton 0 and gives every figure layout 2 ("Sim1"). The start-up (scene/WorldStart.h)
  // and "Reload file lists" call it.
  void scanGameFiles();
  void fillFigureContext();
  void updateFigures() { figures.updateAll(); }
  // Starts the current pose library afresh for the skeleton list.
  void newPoseLibrary(const char* path);
  TPoseLibrary* currentPoseLibrary() { return &poseLibraries[currentLibrary]; }
  // Makes a slot (0 to 3) the active library; the figure context follows it.
  void setCurrentLibrary(int slot);

  // Camera and lights, through the selection (see TLightRig).
  const TMatrix4& cameraMatrix() const { return lights.records[0].matrix; }
  TColourRef ambientColour() const { return lights.ambient; }
  TLightRig::TItemValues itemValues(int code = -1) const { return lights.itemValues(code); }
  void setItemValues(const int values[4]) { lights.setItemValues(values); }
  void applyPreset(int presetPlusOne) { lights.applyPreset(presetPlusOne); }
  int currentPreset() const { return lights.currentPreset(); }
  void setItemColour(TColourRef colour) { lights.setItemColour(colour); }
  void enableLight(bool enable) { lights.enableLight(enable); }
  void setSelection(int code) { lights.setSelection(code); }
  void setMouseTarget(int code) { lights.setMouseTarget(code); }
  void mouseDrag(int phase, int keyState, int x, int y) { lights.mouseDrag(phase, keyState, x, y); }
  bool memorySlot(int action, int slot) { return lights.memorySlot(action, slot); }
  // Selection and mouse target 2, view list item 0, all four records initialised again,
  // background picture off, ambient and highlight colours white.
  void resetCameraAndLights();
  // Presets use the alternative elevations (the settings' "View" key of "Texture").
  void setAlternativeElevations(bool on) { lights.alternativeElevations = on; }

  void writeCameraSection(FILE* file) const { lights.writeCameraSection(file); }
  bool readCameraSection(const char* firstToken, TTokenLine& tokens, TByteCursor& text) {
    return lights.readCameraSection(firstToken, tokens, text);
  }

  // Members, in the order they are built; they are destroyed in the reverse order.
  TSkeletonList skeletons;
  TLightRig lights;
  TFileCatalogue catalogue;
  TFigureContext context;
  TNameTable morphNames{32767};
  int viewItem = 0;  // the item chosen in the control panel's view list
  TSequencer sequencer{this};
  TFigureSet figures;
  TPoseLibrary poseLibraries[kPoseLibraries];
  int currentLibrary = 0;  // the active library, which the pose commands use

  // Read by the view once per frame (the light and drag flags live in the rig).
  bool backgroundShown = false;
  bool backgroundChanged = false;
  std::string backgroundName;
  bool scanPending = true;  // until the first scan
  // The joint picked in the view, which the view draws highlighted (-1: none).
  int pickedFigure = -1;
  int pickedJoint = -1;

 private:
  // The stage the sequencer's runs play on.
  void advanceFigureAnimations(int elapsed) override;
  void startAction(const std::vector<int>& entries, int target) override;
  bool advanceAction(int elapsed, int target) override;
  // The figure command on the action's target; the figures' summed result.
  int actionCommand(int code, int target);
  void putAnimationsAside() override;
  void giveAnimationsBack() override;
  const char* loadActionClip(TAnimation& clip, int entry, int figure) override;
  const TFileCatalogue* actionCatalogue() const override { return &catalogue; }
  void writeFigureRecords(FILE* file) override;
  const char* readFigureRecords(TTokenLine& tokens, TByteCursor& text) override;
};
