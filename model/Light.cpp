/*
 * Turns four slider values into the matrix of a camera or light record, and fills those values
 * from presets, direct input or memory slots. The matrix is derived data: initialise, applyPreset,
 * setValues and a slot recall each write the values first and then go through recompute. The
 * preset number is kept beside the values, and setValues and a recall reset it to -1.
 */
#include "model/Light.h"

#include <algorithm>

namespace {

// Direction and elevation angles of the nine presets, in degrees.
constexpr int kPresetDirection[TLight::kPresets] = {0, 180, 0, 90, -90, 40, 140, -40, -140};
constexpr int kPresetElevation[TLight::kPresets] = {-90, 0, 0, 0, 0, -30, -30, -30, -30};
constexpr int kPresetElevationAlternative[TLight::kPresets] = {-90, -30, -30, -30, -30,
                                                               -30, -30, -30, -30};
constexpr int kStartPreset[4] = {8, 2, 5, 6};

int clampValue(double value) {
  const int v = static_cast<int>(value);  // toward zero
  return std::clamp(v, 0, TLight::kMaxValue);
}

}  // namespace

int TLight::presetDirection(int preset) {
  if (preset < 0 || preset >= kPresets) return 0;
  // The float factor lies just under 1000/360 and the product is truncated, so 0 degrees gives
  // 499, not 500, and 180 degrees gives 999.
  return clampValue((kPresetDirection[preset] + 180) * static_cast<double>(2.7777777f));
}

int TLight::presetElevation(int preset, bool alternativeElevations) {
  if (preset < 0 || preset >= kPresets) return 0;
  const int angle =
      alternativeElevations ? kPresetElevationAlternative[preset] : kPresetElevation[preset];
  // An angle of -30 gives 60 * 5.5555553 = 333.3, stored as 333; -90 gives 0.
  return clampValue((angle + 90) * static_cast<double>(5.5555553f));
}

void TLight::initialise(int recordNumber, bool alternativeElevations) {
  matrix.setIdentity();
  number = recordNumber;
  for (int s = 0; s < kSlots; ++s) {
    // A first value of -1 marks an empty slot. Without this the zero-filled slots of a new object
    // would count as filled.
    slots[s][0] = -1;
    slots[s][1] = slots[s][2] = slots[s][3] = 0;
    savedColours[s] = 0;
  }
  enabled = recordNumber == 0 ? 1 : 0;
  colour = recordNumber == 0 ? 0 : 0xFFFFFF;
  values[kDistance] = 150;
  values[kHeight] = 450;
  const int start = recordNumber >= 0 && recordNumber < 4 ? kStartPreset[recordNumber] : 8;
  // Distance and height must be set by now, since this call also computes the matrix.
  applyPreset(start, alternativeElevations);
}

void TLight::recompute() {
  const float a = static_cast<float>(values[kDirection]);
  const float e = static_cast<float>(values[kElevation]);
  const float d = static_cast<float>(values[kDistance]);
  const float h = static_cast<float>(values[kHeight]);
  matrix.setIdentity();
  // Each call multiplies on the left, so a point is turned about Y, then tilted about X, then
  // moved. Distance 150 and height 450 move it by (0, -1.95, 15.85).
  matrix.rotateEuler(0, 0.36f * a - 180.0f, 0);
  matrix.rotateEuler(0.18f * e - 90.0f, 0, 0);
  matrix.translate(0, 3.0f - 0.011f * h, 1.0f + 0.099f * d);
}

void TLight::applyPreset(int number, bool alternativeElevations) {
  if (number < 0 || number >= kPresets) return;
  values[kDirection] = presetDirection(number);
  values[kElevation] = presetElevation(number, alternativeElevations);
  preset = number;
  recompute();
}

void TLight::setValues(const int newValues[4]) {
  for (int i = 0; i < 4; ++i) values[i] = std::clamp(newValues[i], 0, kMaxValue);
  preset = -1;
  recompute();
}

bool TLight::memorySlot(int action, int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  if (action == 0) {
    slots[slot][0] = -1;
    return false;
  }
  // Other actions only report the slot's state.
  if (action != 1) return slotFilled(slot);
  // A filled slot is recalled, not overwritten; to store anew, empty it with action 0 first.
  if (!slotFilled(slot)) {
    for (int i = 0; i < 4; ++i) slots[slot][i] = values[i];
    savedColours[slot] = colour;
    return true;
  }
  for (int i = 0; i < 4; ++i) values[i] = slots[slot][i];
  colour = savedColours[slot];
  recompute();
  preset = -1;
  return true;
}
