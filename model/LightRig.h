// The camera, the three lights and the two stage colours, with the selection through which the
// control panel's camera and light controls edit them, mouse dragging in the view, memory
// slots, and the "<camera>" section of the workspace file. The world holds one rig.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/Light.h"

class TTokenLine;
class TByteCursor;

class TLightRig {
 public:
  // Selection codes, as the control panel lists them.
  enum Selection {
    kBackground = 0,
    kAmbient = 1,
    kCamera = 2,
    kLight1 = 3,
    kLight2 = 4,
    kLight3 = 5,
    kSelectedFrame = 6,
  };
  // Key state bits of a mouse message.
  static constexpr int kKeyShift = 0x0004;
  static constexpr int kKeyControl = 0x0008;
  // Mouse drag phases.
  enum Phase { kPress = 0, kRelease = 1, kMove = 2 };

  struct TItemValues {
    int values[4] = {500, 500, 500, 500};
    uint8_t enabled = 1;
    TColourRef colour = 0;
  };

  TLightRig() { reset(); }

  // Selection and mouse target 2, all four records initialised again, both colours white.
  void reset();

  // The colour of record 0 when the flag is set, else the highlight colour.
  TColourRef stageColour(bool background) const {
    return background ? records[0].colour : highlight;
  }
  // Codes 2 to 5: that record's values, enabled flag and colour; otherwise values of 500,
  // enabled 1 and the background, ambient or highlight colour. -1 asks for the selection.
  TItemValues itemValues(int code = -1) const;
  void setItemValues(const int values[4]);
  // presetPlusOne is the preset number + 1.
  void applyPreset(int presetPlusOne);
  int currentPreset() const;
  void setItemColour(TColourRef colour);
  void enableLight(bool enable);
  void setSelection(int code);
  void setMouseTarget(int code);
  void mouseDrag(int phase, int keyState, int x, int y);
  // The mouse target as a drag that never moved leaves it: its values kept in their range,
  // its preset none (-1), the record marked changed and the drag counted finished.
  void dragOfNoLength();
  bool memorySlot(int action, int slot);

  void writeCameraSection(FILE* file) const;
  // Offered the first token of a workspace line; reads the section when it is "<camera>"
  // and returns whether it took the line.
  bool readCameraSection(const char* firstToken, TTokenLine& tokens, TByteCursor& text);

  // Set from the settings: presets then use the alternative elevations.
  bool alternativeElevations = false;

  TLight records[4];
  int selection = kCamera;
  int mouseTarget = kCamera;
  TColourRef ambient = 0xFFFFFF;
  TColourRef highlight = 0xFFFFFF;

  // Change flags, read and cleared by the view once per frame.
  bool ambientChanged = false;
  bool lightChanged[3] = {false, false, false};
  bool cameraDragFinished = false;

 private:
  enum class DragMode { kLift, kTurn, kZoom };
  // The record a selection code names (codes 0 and 2 the camera), or -1.
  static int recordFor(int code);
  void markChanged(int record);

  // One drag state for the whole program.
  DragMode dragMode_ = DragMode::kLift;
  int dragStart_[4] = {0, 0, 0, 0};
  int dragX_ = 0;
  int dragY_ = 0;
};
