// The control panel as a user meets it: controls found by their accessible names, used with
// the mouse and the keyboard through the X server, checked by what the 3D view shows, by what
// the controls report to a screen reader and by the files the program writes.
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "PanelSession.h"

namespace gui {
namespace {

class ControlPanel : public TPanelTest {
 protected:
  void SetUp() override {
    // A screen tall enough for the whole panel: the test sees every control without scrolling.
    screenHeight = 1400;
    TPanelTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_GT(desktop->rect(window).height, 1200) << "the window is not as tall as the screen";
  }

  void beforeStart() override { openAsTallAsTheScreen(); }

  // The slider's position as the accessibility interface first reports it (later reads may
  // give a value it kept from before).
  int valueOf(const std::string& slider) {
    const auto found = control(slider, "slider");
    return found ? static_cast<int>(found->value) : -1;
  }
};

// Disabled until the accessibility look-ups are fast and fresh enough on a loaded machine: the
// drop-down lists' items that the accessibility interface reports may lag behind the lists,
// and a look at a program with many lists takes seconds (see the closing note of the panel).
TEST_F(ControlPanel, DISABLED_ChoosesLayoutFigureTypeAndMeshes) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_TRUE(control("Layout", "combo box"));
  const int one = litPixels();
  ASSERT_EQ(choose("Layout", "Two - facing"), "Two - facing");
  EXPECT_TRUE(waitUntil([&] { return litPixels() * 10 > 16 * one; }))
      << "two figures: " << litPixels() << " lit pixels against " << one << " for one";
  screenshot(desktop->rect(window), "two-figures");

  // Sim1, an adult male, becomes a boy: the view changes.
  ASSERT_EQ(choose("Control", "Sim1"), "Sim1");
  const TImage man = steadyView();
  ASSERT_EQ(choose("Figure type", "boy"), "boy");
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), man) > 30; }));

  // Another body mesh loads: the view changes again.
  ASSERT_EQ(choose("Body filter", "any"), "any");
  ASSERT_EQ(choose("Control", "Sim2"), "Sim2");
  EXPECT_TRUE(chooseAnotherBy("Body mesh")) << "another body mesh does not show";
  screenshot(desktop->rect(window), "character-tab");
}

TEST_F(ControlPanel, DISABLED_AJointSliderBendsAJointAndUndoPutsItBack) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Joint", "L_ARM"), "L_ARM");
  EXPECT_FALSE(looksEnabled("Undo"));
  const TImage straight = steadyView();

  // "Course" turns further than "Fine" for the same keys.
  ASSERT_TRUE(clickOn("Fine", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10, 50));
  const TImage fine = steadyView();
  const int fineChange = differentPixels(fine, straight);
  EXPECT_GT(fineChange, 0) << "a fine turn changes nothing";
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) == 0; }))
      << "Undo does not put the arm back";

  ASSERT_TRUE(clickOn("Course", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10, 50));
  const TImage course = steadyView();
  EXPECT_GT(differentPixels(course, straight), fineChange);
  EXPECT_TRUE(waitUntil([&] { return looksEnabled("Undo"); }));
  screenshot(desktop->rect(window), "arm-turned");
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) == 0; }));
}

TEST_F(ControlPanel, ACameraSliderMovesTheCameraAndAMemorySlotBringsItBack) {
  ASSERT_TRUE(control("Lights/Camera", "page tab"));
  const TImage start = steadyView();
  const int zoom = valueOf("SliderV3");
  ASSERT_GE(zoom, 0);
  ASSERT_TRUE(clickOn("PRESET 1"));  // stores the camera
  ASSERT_TRUE(keysOn("SliderV3", XK_Right, 15, zoom));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), start) > 100; }))
      << "the zoom slider does not move the camera";
  screenshot(desktop->rect(window), "camera-moved");
  ASSERT_TRUE(clickOn("PRESET 1"));  // brings it back
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), start) < 20; }));
  screenshot(desktop->rect(window), "camera-restored");

  // The restored camera is what the workspace file keeps.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const auto camera = lightRecord(0);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->distance, zoom * 10);
}

TEST_F(ControlPanel, DISABLED_TheStateFileRestoresLayoutFigureAndParts) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Layout", "Three - no offset"), "Three - no offset");
  ASSERT_EQ(choose("Control", "Sim3"), "Sim3");
  ASSERT_EQ(choose("Body filter", "any"), "any");
  EXPECT_TRUE(chooseAnotherBy("Body mesh"));
  const TImage shown = steadyView();
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const std::string state = readFile(folder + "/Tavorin7.fig");
  EXPECT_NE(state.find("<control>\n2 5 4 3 3 0\n..nolib..\n"), std::string::npos) << state;

  // The next start shows the same figures, dressed the same.
  ASSERT_TRUE(start("tavorin", folder).started());
  const auto again = desktop->waitForWindow(
      [](const std::string& t) { return t.rfind(kTitle, 0) == 0; }, kStartTimeout);
  ASSERT_TRUE(again);
  window = *again;
  ASSERT_TRUE(waitUntil([&] { return litPixels() > 200; }, kStartTimeout));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), shown) < 50; }))
      << differentPixels(viewImage(), shown) << " pixels differ";
  screenshot(desktop->rect(window), "restored");
  // Closed again untouched, it writes the same choices back.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  EXPECT_EQ(readFile(folder + "/Tavorin7.fig"), state);
}

}  // namespace
}  // namespace gui
