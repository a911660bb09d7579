// The camera and light records of the stage.
//
// Record 0 is the camera (its colour is the background colour); records 1, 2 and 3 are the
// three lights. Each record is steered by four slider values of 0 to 1000 (direction,
// elevation, distance, height), from which its matrix is computed, and keeps six memory slots
// of those values with a colour each.
#pragma once

#include <cstdint>

#include "model/Math.h"

// A Windows COLORREF value: 0x00BBGGRR, red in the low byte.
using TColourRef = uint32_t;

class TLight {
 public:
  static constexpr int kSlots = 6;
  static constexpr int kPresets = 9;
  static constexpr int kMaxValue = 1000;
  enum Value { kDirection = 0, kElevation = 1, kDistance = 2, kHeight = 3 };

  // Identity matrix, empty memory slots with saved colour 0, enabled only for the camera,
  // black for the camera and white for the lights, distance 150, height 450, and the
  // record's starting preset (8, 2, 5, 6 for records 0 to 3) applied.
  void initialise(int recordNumber, bool alternativeElevations);
  // Rotate about Y by 0.36 a - 180, about X by 0.18 e - 90, then translate by
  // (0, 3 - 0.011 h, 1 + 0.099 d).
  void recompute();
  // Sets direction and elevation from preset 0..8, records the preset and recomputes; other
  // numbers are ignored.
  void applyPreset(int preset, bool alternativeElevations);
  // Each value clamped to 0..1000; the preset becomes -1 and the matrix is recomputed.
  void setValues(const int values[4]);
  // Action 0 empties the slot; action 1 stores into an empty slot or recalls a filled one.
  // Returns whether the slot is now filled (false for a slot outside 0..5).
  bool memorySlot(int action, int slot);
  bool slotFilled(int slot) const { return slot >= 0 && slot < kSlots && slots[slot][0] != -1; }

  // The slider values of a preset, as the presets table gives them.
  static int presetDirection(int preset);
  static int presetElevation(int preset, bool alternativeElevations);

  TMatrix4 matrix;
  int number = 0;
  uint8_t enabled = 0;
  TColourRef colour = 0;
  TColourRef savedColours[kSlots] = {};
  int preset = -1;
  int values[4] = {0, 0, 0, 0};
  int slots[kSlots][4] = {};
};
