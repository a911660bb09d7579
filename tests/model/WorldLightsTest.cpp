// The camera and light records: starting values, presets, mouse dragging, memory slots and
// the "<camera>" section.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "model/LightRig.h"
#include "model/TokenLine.h"

namespace {

// writeCameraSection needs a FILE, so the text goes through a temporary file that is deleted on
// fclose. The rewind is required between writing and reading the same stream.
std::string cameraText(const TLightRig& rig) {
  FILE* file = std::tmpfile();
  rig.writeCameraSection(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// Reads a workspace text the way the workspace reader does: the first token of each line is
// offered to the rig.
void readCamera(TLightRig& rig, const std::string& text) {
  TByteCursor cursor(text.data(), text.size());
  TTokenLine tokens;
  while (tokens.readNonEmptyLine(cursor, ' ') >= 0) {
    // The rig gets the same cursor, because readCameraSection reads the lines of the section
    // itself and the loop goes on after them.
    rig.readCameraSection(tokens.token(0), tokens, cursor);
  }
}

std::vector<int> values(const TLight& light) {
  // The order is direction, elevation, distance, height.
  return {light.values[0], light.values[1], light.values[2], light.values[3]};
}

TEST(WorldLights, FreshRigHasStartingValues) {
  TLightRig rig;
  EXPECT_EQ(values(rig.records[0]), (std::vector<int>{111, 333, 150, 450}));
  // Agrees with the values above: preset 8 has direction 111 and elevation 333.
  EXPECT_EQ(rig.records[0].preset, 8);
  EXPECT_EQ(rig.records[0].enabled, 1);
  EXPECT_EQ(rig.records[0].colour, 0u);
  const int presets[3] = {2, 5, 6};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(rig.records[n].preset, presets[n - 1]);
    EXPECT_EQ(rig.records[n].enabled, 0);
    EXPECT_EQ(rig.records[n].colour, 0xFFFFFFu);
    EXPECT_EQ(rig.records[n].values[TLight::kDistance], 150);
    EXPECT_FALSE(rig.records[n].slotFilled(0));
  }
  EXPECT_EQ(rig.ambient, 0xFFFFFFu);
  EXPECT_EQ(rig.highlight, 0xFFFFFFu);
  EXPECT_EQ(rig.selection, TLightRig::kCamera);
  EXPECT_EQ(rig.mouseTarget, TLightRig::kCamera);
  EXPECT_EQ(rig.stageColour(true), 0u);
  EXPECT_EQ(rig.stageColour(false), 0xFFFFFFu);
}

TEST(WorldLights, PresetValues) {
  const int direction[9] = {499, 999, 499, 749, 249, 611, 888, 388, 111};
  const int elevation[9] = {0, 499, 499, 499, 499, 333, 333, 333, 333};
  for (int p = 0; p < 9; ++p) {
    EXPECT_EQ(TLight::presetDirection(p), direction[p]) << p;
    EXPECT_EQ(TLight::presetElevation(p, false), elevation[p]) << p;
    // With the flag set, presets 1 to 4 drop from 499 to 333, while the rest keep their elevation.
    EXPECT_EQ(TLight::presetElevation(p, true), p == 0 ? 0 : 333) << p;
  }
}

TEST(WorldLights, ApplyingPresetKeepsDistanceAndHeight) {
  TLightRig rig;
  const int set[4] = {5, 6, 700, 800};
  rig.setItemValues(set);
  // currentPreset is one above the stored preset, so 0 stands for none. Setting values by hand
  // ends the preset; applyPreset(2) then stores preset 1, whose table values are 999 and 499.
  EXPECT_EQ(rig.currentPreset(), 0);
  rig.applyPreset(2);  // preset 1, "Faceing"
  EXPECT_EQ(values(rig.records[0]), (std::vector<int>{999, 499, 700, 800}));
  EXPECT_EQ(rig.currentPreset(), 2);
}

TEST(WorldLights, RecordMatrixFollowsValues) {
  TLight light;
  light.initialise(0, false);
  // Distance 0 gives z = 1 and height 1000 gives y = -8 in the matrix's translation.
  const int v[4] = {500, 500, 0, 1000};  // facing straight on, level
  light.setValues(v);
  // Rotations of (0.36 * 500 - 180) and (0.18 * 500 - 90) degrees are both zero.
  EXPECT_NEAR(light.matrix.m[0], 1, 1e-5);
  EXPECT_NEAR(light.matrix.m[5], 1, 1e-5);
  EXPECT_NEAR(light.matrix.m[13], 3 - 11, 1e-4);
  EXPECT_NEAR(light.matrix.m[14], 1, 1e-5);
}

TEST(WorldLights, SetValuesClampsAndMarksLights) {
  TLightRig rig;
  rig.setSelection(TLightRig::kLight2);
  const int set[4] = {-5, 2000, 10, 20};
  rig.setItemValues(set);
  EXPECT_EQ(values(rig.records[2]), (std::vector<int>{0, 1000, 10, 20}));
  // The flags cover just the lights, so record 2 has flag 1.
  EXPECT_TRUE(rig.lightChanged[1]);
  EXPECT_FALSE(rig.lightChanged[0]);
  // Ambient and highlight have no values; they report 500s and enabled.
  rig.setSelection(TLightRig::kAmbient);
  rig.setItemValues(set);
  const TLightRig::TItemValues item = rig.itemValues();
  EXPECT_EQ(item.values[0], 500);
  EXPECT_EQ(item.enabled, 1);
  EXPECT_EQ(item.colour, 0xFFFFFFu);
}

TEST(WorldLights, ColoursGoToTheSelectedItem) {
  TLightRig rig;
  const struct {
    int code;
    TColourRef TLightRig::*colour;
  } cases[] = {{TLightRig::kAmbient, &TLightRig::ambient},
               {TLightRig::kSelectedFrame, &TLightRig::highlight}};
  for (const auto& c : cases) {
    rig.setSelection(c.code);
    rig.setItemColour(0x123456);
    // c.colour is a pointer to a member, so one loop can check a different field of the rig for
    // each selection code.
    EXPECT_EQ(rig.*(c.colour), 0x123456u);
  }
  EXPECT_TRUE(rig.ambientChanged);
  rig.setSelection(TLightRig::kBackground);
  rig.setItemColour(0x00FF00);
  EXPECT_EQ(rig.stageColour(true), 0x00FF00u);
  rig.setSelection(TLightRig::kLight3);
  rig.setItemColour(0x0000FF);
  EXPECT_EQ(rig.records[3].colour, 0x0000FFu);
  EXPECT_TRUE(rig.lightChanged[2]);
}

TEST(WorldLights, EnablingALightMakesItTheMouseTarget) {
  TLightRig rig;
  rig.setSelection(TLightRig::kLight2);
  EXPECT_EQ(rig.mouseTarget, TLightRig::kCamera);  // still disabled
  // Enabling works on the selected light and hands it the mouse; switching it off gives the mouse
  // back to the camera.
  rig.enableLight(true);
  EXPECT_EQ(rig.mouseTarget, TLightRig::kLight2);
  EXPECT_EQ(rig.records[2].enabled, 1);
  rig.enableLight(false);
  EXPECT_EQ(rig.mouseTarget, TLightRig::kCamera);
  // The camera cannot be switched off.
  rig.setSelection(TLightRig::kCamera);
  rig.enableLight(false);
  EXPECT_EQ(rig.records[0].enabled, 1);
  rig.setMouseTarget(6);
  EXPECT_EQ(rig.mouseTarget, TLightRig::kCamera);
}

TEST(WorldLights, MouseDrag) {
  struct Case {
    const char* what;
    int keys;
    int start[4];
    int dx, dy;
    int expected[4];
  };
  // A turn changes direction by -3 per pixel across and elevation by -3 per pixel down, wrapping
  // by 1000: 333 + 1200 = 1533 becomes 533, and 111 - 150 = -39 becomes 961. A result of 3000 ends
  // at 1000, not 0. Distance and height are clamped instead: zooming right by 100 takes 150 to
  // -50, so 0.
  const Case cases[] = {
      {"turn up", TLightRig::kKeyControl, {111, 333, 150, 450}, 0, -400, {111, 533, 150, 450}},
      {"turn right", TLightRig::kKeyControl, {111, 333, 150, 450}, 50, 0, {961, 333, 150, 450}},
      {"turn to 1000", TLightRig::kKeyControl, {0, 0, 150, 450}, 0, -1000, {0, 1000, 150, 450}},
      {"zoom left", TLightRig::kKeyShift, {111, 333, 150, 450}, -100, 0, {111, 333, 350, 450}},
      {"zoom right", TLightRig::kKeyShift, {111, 333, 150, 450}, 100, 0, {111, 333, 0, 450}},
      {"zoom diagonal", TLightRig::kKeyShift, {0, 0, 500, 0}, 3, 4, {0, 0, 490, 0}},
      {"shift wins",
       TLightRig::kKeyShift | TLightRig::kKeyControl,
       {0, 0, 500, 0},
       -3,
       4,
       {0, 0, 510, 0}},
      {"lift", 0, {111, 333, 150, 450}, 0, 100, {111, 333, 150, 650}},
      {"lift clamped", 0, {111, 333, 150, 450}, 7, -300, {111, 333, 150, 0}},
  };
  for (const Case& c : cases) {
    TLightRig rig;
    rig.records[0].setValues(c.start);
    // The keys are passed at the press alone; the later calls give 0, so the kind of drag must be
    // remembered until the release.
    rig.mouseDrag(TLightRig::kPress, c.keys, 10, 20);
    rig.mouseDrag(TLightRig::kMove, 0, 10 + c.dx / 2, 20 + c.dy / 2);
    EXPECT_FALSE(rig.cameraDragFinished);
    rig.mouseDrag(TLightRig::kRelease, 0, 10 + c.dx, 20 + c.dy);
    // Zoom uses the length of the movement times 2, with its sign taken from dx: (3, 4) has length
    // 5 and takes 10 off the distance, (-3, 4) adds 10.
    EXPECT_EQ(values(rig.records[0]), std::vector<int>(c.expected, c.expected + 4)) << c.what;
    EXPECT_EQ(rig.records[0].preset, -1) << c.what;
    EXPECT_TRUE(rig.cameraDragFinished) << c.what;
  }
}

TEST(WorldLights, DraggingALightMarksIt) {
  TLightRig rig;
  rig.setSelection(TLightRig::kLight1);
  // Without this the camera would stay the mouse target and take the drag.
  rig.enableLight(true);
  rig.mouseDrag(TLightRig::kPress, 0, 0, 0);
  rig.mouseDrag(TLightRig::kMove, 0, 0, 10);
  EXPECT_EQ(rig.records[1].values[TLight::kHeight], 470);
  EXPECT_EQ(rig.records[0].values[TLight::kHeight], 450);
  EXPECT_TRUE(rig.lightChanged[0]);
}

TEST(WorldLights, MemorySlotStoresThenRecalls) {
  TLightRig rig;
  // The same call stores into an empty slot and recalls from a filled one; passing 0 first empties
  // the slot.
  EXPECT_TRUE(rig.memorySlot(1, 3));  // stores
  const int other[4] = {1, 2, 3, 4};
  rig.records[0].setValues(other);
  rig.records[0].colour = 0x202020;
  rig.records[0].preset = 4;
  EXPECT_TRUE(rig.memorySlot(1, 3));  // recalls
  EXPECT_EQ(values(rig.records[0]), (std::vector<int>{111, 333, 150, 450}));
  EXPECT_EQ(rig.records[0].colour, 0u);
  EXPECT_EQ(rig.records[0].preset, -1);
  EXPECT_FALSE(rig.memorySlot(0, 3));
  EXPECT_FALSE(rig.records[0].slotFilled(3));
  EXPECT_FALSE(rig.memorySlot(1, 6));
}

TEST(WorldLights, CameraSectionRoundTrip) {
  TLightRig rig;
  rig.highlight = 0x0A0B0C;
  rig.ambient = 0x405060;
  for (int n = 0; n < 4; ++n) {
    TLight& light = rig.records[n];
    // The numbers differ across records and fields, so a swapped one would show: record 3 holds 31
    // to 34.
    const int v[4] = {10 * n + 1, 10 * n + 2, 10 * n + 3, 10 * n + 4};
    light.setValues(v);
    light.colour = 0x010101 * static_cast<TColourRef>(n + 1);
    light.enabled = n % 2;
    light.preset = n == 2 ? 7 : -1;
    // memorySlot works on the record of the mouse target, so the target is set first.
    rig.mouseTarget = n == 0 ? TLightRig::kCamera : TLightRig::kCamera + n;
    rig.memorySlot(1, n);  // slot n of record n
  }
  const std::string text = cameraText(rig);
  // Colours are written as decimal numbers: 0x0A0B0C is 10 * 65536 + 11 * 256 + 12 = 658188.
  EXPECT_EQ(text.substr(0, 31), "<camera>\nSelect  658188\nAmbient");
  TLightRig read;
  // A foreign section before and an empty camera section after, with its tags in other letter
  // case, must change nothing.
  readCamera(read, "<frame>\n0 1\n</frame>\n" + text + "\n<CAMERA>\n</Camera>\n");
  EXPECT_EQ(read.highlight, rig.highlight);
  EXPECT_EQ(read.ambient, rig.ambient);
  for (int n = 0; n < 4; ++n) {
    const TLight& a = rig.records[n];
    const TLight& b = read.records[n];
    EXPECT_EQ(values(b), values(a)) << n;
    EXPECT_EQ(b.colour, a.colour) << n;
    EXPECT_EQ(b.enabled, a.enabled) << n;
    EXPECT_EQ(b.preset, a.preset) << n;
    for (int s = 0; s < TLight::kSlots; ++s) {
      EXPECT_EQ(b.savedColours[s], a.savedColours[s]) << n << " " << s;
      for (int v = 0; v < 4; ++v) EXPECT_EQ(b.slots[s][v], a.slots[s][v]) << n << " " << s;
    }
  }
}

TEST(WorldLights, CameraLinesThatChangeNothing) {
  const char* lines[] = {
      "Light 7 255 1 2 3 4 6 1 3",  // no such record
      "Light 1 255 1 2 3 4",        // seven tokens: nothing, and no slot lines follow
      "    0 99 9 9 9 9",           // a slot line outside a Light line
      "Lights 1 255 1 2 3 4 6 1 3",
  };
  for (const char* line : lines) {
    TLightRig fresh;
    TLightRig read;
    // Each line is followed by a well-formed slot line, which must not be stored either.
    readCamera(read, std::string("<camera>\n") + line + "\n    0 77 5 5 5 5\n</camera>\n");
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(values(read.records[n]), values(fresh.records[n])) << line;
      EXPECT_EQ(read.records[n].colour, fresh.records[n].colour) << line;
      EXPECT_FALSE(read.records[n].slotFilled(0)) << line;
    }
  }
}

TEST(WorldLights, CameraLineWithoutEnabledAndPreset) {
  TLightRig read;
  // The 2 after the four values announces two slot lines. Enabled and preset are absent, so record
  // 2 keeps its starting 0 and 5. The first slot line gives slot 0, colour 5 and values 6 to 9.
  readCamera(read, "<camera>\nLight 2 255 1 2 3 4 2\n 0 5 6 7 8 9\n 1 1 1\n</camera>\n");
  EXPECT_EQ(values(read.records[2]), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(read.records[2].colour, 255u);
  EXPECT_EQ(read.records[2].enabled, 0);
  EXPECT_EQ(read.records[2].preset, 5);
  EXPECT_EQ(read.records[2].savedColours[0], 5u);
  EXPECT_EQ(read.records[2].slots[0][3], 9);
  EXPECT_FALSE(read.records[2].slotFilled(1));  // five tokens or fewer set nothing
}

TEST(WorldLights, CameraValuesAreHeldToTheirRanges) {
  TLightRig read;
  readCamera(read,
             "<camera>\nLight 1 255 -5 2000 3 4 2 1 99\n 0 1 -7 5000 1 1\n 1 1 5000 -3 1 1\n");
  EXPECT_EQ(values(read.records[1]), (std::vector<int>{0, 1000, 3, 4}));
  EXPECT_EQ(read.records[1].enabled, 1);
  EXPECT_EQ(read.records[1].preset, -1);
  read.setSelection(TLightRig::kLight1);
  EXPECT_EQ(read.currentPreset(), 0);
  // The line for slot 0 begins its values with -7, and a negative first value leaves the slot
  // empty. In slot 1 the first value 5000 is cut to 1000 and the second, -3, is raised to 0.
  EXPECT_FALSE(read.records[1].slotFilled(0));
  EXPECT_EQ(read.records[1].slots[1][0], 1000);
  EXPECT_EQ(read.records[1].slots[1][1], 0);
}

TEST(WorldLights, CameraSectionEndsAtTheEndOfTheText) {
  TLightRig read;
  // Six slot lines are announced but one follows, without a line end or closing tag; it still
  // counts, and reading stops there.
  readCamera(read, "<camera>\nAmbient 77\nLight 0 1 2 3 4 5 6 1 0\n 0 1 2 3 4 5");
  EXPECT_EQ(read.ambient, 77u);
  EXPECT_EQ(read.records[0].slots[0][3], 5);
}

}  // namespace
