/*
 * Keeps four stage records, the camera and three lights, and edits them along two paths. The panel
 * calls change the record or colour that the selection names, while mouse drags and memory slots
 * act on the record that mouseTarget names. Panel edits and drags of a light raise its change
 * flag, which stays up until a reader clears it. A drag must begin with a press, since the later
 * phases work from what the press stored. The camera section is written and read back as lines of
 * words.
 */
#include "model/LightRig.h"

#include <algorithm>
#include <cmath>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"

void TLightRig::reset() {
  selection = kCamera;
  mouseTarget = kCamera;
  for (int n = 0; n < 4; ++n) records[n].initialise(n, alternativeElevations);
  ambient = 0xFFFFFF;
  highlight = 0xFFFFFF;
}

// Light codes 3 to 5 become records 1 to 3. Ambient and selected frame have no record and give -1,
// which callers test before indexing.
int TLightRig::recordFor(int code) {
  if (code == kBackground || code == kCamera) return 0;
  if (code >= kLight1 && code <= kLight3) return code - kCamera;
  return -1;
}

void TLightRig::markChanged(int record) {
  if (record >= 1 && record <= 3) lightChanged[record - 1] = true;
}

TLightRig::TItemValues TLightRig::itemValues(int code) const {
  if (code < 0) code = selection;
  TItemValues item;
  if (code >= kCamera && code <= kLight3) {
    const TLight& light = records[code - kCamera];
    std::copy(light.values, light.values + 4, item.values);
    item.enabled = light.enabled;
    item.colour = light.colour;
    return item;
  }
  if (code == kAmbient) {
    item.colour = ambient;
  } else if (code == kSelectedFrame) {
    item.colour = highlight;
  } else {
    item.colour = records[0].colour;
  }
  return item;
}

void TLightRig::setItemValues(const int values[4]) {
  const int record = recordFor(selection);
  if (record < 0) return;
  records[record].setValues(values);
  markChanged(record);
}

void TLightRig::applyPreset(int presetPlusOne) {
  const int record = recordFor(selection);
  if (record < 0) return;
  records[record].applyPreset(presetPlusOne - 1, alternativeElevations);
  markChanged(record);
}

// 0 stands both for a selection without a record and for a record whose preset is -1, as after a
// drag.
int TLightRig::currentPreset() const {
  const int record = recordFor(selection);
  return record < 0 ? 0 : records[record].preset + 1;
}

void TLightRig::setItemColour(TColourRef colour) {
  if (selection == kAmbient) {
    ambient = colour;
    ambientChanged = true;
  } else if (selection == kSelectedFrame) {
    highlight = colour;
  } else if (const int record = recordFor(selection); record >= 0) {
    records[record].colour = colour;
    markChanged(record);
  }
}

void TLightRig::enableLight(bool enable) {
  if (selection < kLight1 || selection > kLight3) return;
  const int record = selection - kCamera;
  records[record].enabled = enable ? 1 : 0;
  markChanged(record);
  mouseTarget = enable ? selection : kCamera;
}

void TLightRig::setSelection(int code) {
  if (code < kBackground || code > kSelectedFrame) return;
  selection = code;
  // A disabled light can be selected for editing, but the mouse then keeps its earlier target.
  if (code >= kCamera && code <= kLight3 && records[code - kCamera].enabled) mouseTarget = code;
}

void TLightRig::setMouseTarget(int code) {
  if (code >= kCamera && code <= kLight3) mouseTarget = code;
}

namespace {

// Into 0..1000 by adding or subtracting 1000 as often as needed.
int wrapValue(long long v) {
  const long long range = TLight::kMaxValue;
  // Rounds the shortfall up to whole thousands: -5 needs (5 + 999) / 1000 = 1 step and becomes
  // 995.
  if (v < 0) v += range * ((-v + range - 1) / range);
  // 1000 itself stays, so both slider ends can be reached: 1001 becomes 1, but 2000 becomes 1000.
  if (v > range) v -= range * ((v - range + range - 1) / range);
  return static_cast<int>(v);
}

int clampSlider(int v) {
  return std::clamp(v, 0, TLight::kMaxValue);
}

}  // namespace

// Each move is worked out from the values at the press, not from the previous move, so clamping
// does not build up over a drag. Keys are read only at the press, where Shift wins over Control,
// and the mode then holds until the next press.
void TLightRig::mouseDrag(int phase, int keyState, int x, int y) {
  const int record = recordFor(mouseTarget);
  if (record < 0) return;
  TLight& light = records[record];
  if (phase == kPress) {
    if (keyState & kKeyShift) {
      dragMode_ = DragMode::kZoom;
    } else if (keyState & kKeyControl) {
      dragMode_ = DragMode::kTurn;
    } else {
      dragMode_ = DragMode::kLift;
    }
    std::copy(light.values, light.values + 4, dragStart_);
    dragX_ = x;
    dragY_ = y;
  } else {
    // Differences of window coordinates, taken in 64 bits so that no pair of positions
    // overflows.
    const long long dx = static_cast<long long>(x) - dragX_;
    const long long dy = static_cast<long long>(y) - dragY_;
    auto clampInt = [](long long v) {
      return static_cast<int>(std::clamp<long long>(v, 0, TLight::kMaxValue));
    };
    switch (dragMode_) {
      case DragMode::kTurn: {
        light.values[TLight::kElevation] = wrapValue(dragStart_[TLight::kElevation] - 3 * dy);
        // The 1000 units of direction span a full circle, so wrapping at either end carries the
        // turn on smoothly.
        light.values[TLight::kDirection] = wrapValue(dragStart_[TLight::kDirection] - 3 * dx);
        break;
      }
      case DragMode::kLift:
        light.values[TLight::kHeight] = clampInt(dragStart_[TLight::kHeight] + 2 * dy);
        break;
      case DragMode::kZoom: {
        const double r = std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                   static_cast<double>(dy) * static_cast<double>(dy));
        // The drag's length gives the amount and the sign of dx alone the way: from distance 150,
        // a move of (30, 40) gives step 100 and distance 50, while (-30, 40) gives 250.
        const long long step = static_cast<long long>(std::min(2.0 * r, 1e15));
        const long long start = dragStart_[TLight::kDistance];
        light.values[TLight::kDistance] = clampInt(dx >= 0 ? start - step : start + step);
        break;
      }
    }
    // The values were written straight into the record and not through setValues, so the matrix
    // and the preset are brought up to date here.
    light.recompute();
    light.preset = -1;
  }
  markChanged(record);
  if (phase == kRelease) cameraDragFinished = true;
}

// A press without keys selects the lift mode, and the release at the same point adds 0 to the
// height. The stored drag start is overwritten.
void TLightRig::dragOfNoLength() {
  mouseDrag(kPress, 0, 0, 0);
  mouseDrag(kRelease, 0, 0, 0);
}

bool TLightRig::memorySlot(int action, int slot) {
  const int record = recordFor(mouseTarget);
  if (record < 0) return false;
  return records[record].memorySlot(action, slot);
}

void TLightRig::writeCameraSection(FILE* file) const {
  std::fprintf(file, "<camera>\n");
  std::fprintf(file, "Select  %d\n", static_cast<int>(highlight));
  std::fprintf(file, "Ambient %d\n", static_cast<int>(ambient));
  for (const TLight& light : records) {
    // With the keyword this makes ten words. The reader picks them by position (values at 3 to 6,
    // slot lines at 7, enabled at 8, preset at 9), so both sides must change together.
    std::fprintf(file, "Light %d %d %d %d %d %d %d %d %d\n", light.number,
                 static_cast<int>(light.colour), light.values[0], light.values[1], light.values[2],
                 light.values[3], TLight::kSlots, light.enabled ? 1 : 0, light.preset);
    for (int s = 0; s < TLight::kSlots; ++s) {
      std::fprintf(file, "    %d %d %d %d %d %d\n", s, static_cast<int>(light.savedColours[s]),
                   light.slots[s][0], light.slots[s][1], light.slots[s][2], light.slots[s][3]);
    }
  }
  std::fprintf(file, "</camera>\n");
}

bool TLightRig::readCameraSection(const char* firstToken, TTokenLine& tokens, TByteCursor& text) {
  if (!platform::equalsNoCase(firstToken, "<camera>")) return false;
  for (;;) {
    const int count = tokens.readNonEmptyLine(text, ' ');
    if (count < 0) break;
    const char* keyword = tokens.token(0);
    if (platform::equalsNoCase(keyword, "</camera>")) break;
    if (platform::equalsNoCase(keyword, "Select")) {
      highlight = static_cast<TColourRef>(tokens.tokenInt(1));
    } else if (platform::equalsNoCase(keyword, "Ambient")) {
      ambient = static_cast<TColourRef>(tokens.tokenInt(1));
    } else if (platform::equalsNoCase(keyword, "Light")) {
      const int n = tokens.tokenInt(1);
      // The slot lines under a refused Light line come back to this loop, begin with a number,
      // match no keyword and so drop out.
      if (n < 0 || n > 3 || count < 8) continue;
      // Values from the file are held to their ranges: slider values 0..1000 (a slot's
      // first value below 0 marks it empty), presets 0..8 or -1.
      TLight& light = records[n];
      light.colour = static_cast<TColourRef>(tokens.tokenInt(2));
      for (int v = 0; v < 4; ++v) light.values[v] = clampSlider(tokens.tokenInt(3 + v));
      const int slotLines = tokens.tokenInt(7);
      if (count >= 10) {
        light.enabled = tokens.tokenInt(8) == 1 ? 1 : 0;
        const int preset = tokens.tokenInt(9);
        light.preset = preset >= 0 && preset < TLight::kPresets ? preset : -1;
      }
      // The count comes from the file. Lines beyond the sixth are still read, so that the next
      // keyword line is met in step. Slots are filled by order, not by the index printed on the
      // line.
      for (int s = 0; s < slotLines; ++s) {
        const int slotCount = tokens.readNonEmptyLine(text, ' ');
        if (slotCount < 0) break;
        if (s >= TLight::kSlots || slotCount <= 5) continue;
        light.savedColours[s] = static_cast<TColourRef>(tokens.tokenInt(1));
        for (int v = 0; v < 4; ++v) light.slots[s][v] = clampSlider(tokens.tokenInt(2 + v));
        // Clamping turned the empty mark -1 into 0, which would count as a filled slot, so the
        // mark is set again from the unclamped word.
        if (tokens.tokenInt(2) < 0) light.slots[s][0] = -1;
      }
    }
  }
  return true;
}
