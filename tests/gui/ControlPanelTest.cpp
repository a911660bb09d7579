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
#include "panel/ControlPanelModel.h"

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

  template <size_t N>
  static int indexIn(const char* const (&texts)[N], const std::string& text) {
    const auto at = std::find(std::begin(texts), std::end(texts), text);
    EXPECT_NE(at, std::end(texts)) << text;
    return static_cast<int>(at - std::begin(texts));
  }
  static int layoutIndex(const std::string& text) {
    return indexIn(TControlPanelModel::kLayoutTexts, text);
  }
  static int typeIndex(const std::string& text) {
    return indexIn(TControlPanelModel::kFigureTypeTexts, text);
  }
  // The part a figure wears, from the state file: the name on the line after the figure's,
  // the type's, the part's and the kind's numbers (kind 0: the mesh).
  static std::string partChoice(const std::string& state, const std::string& numbers) {
    const size_t at = state.find("\n" + numbers + " ");
    if (at == std::string::npos) return {};
    const size_t name = state.find('\n', at + 1);
    if (name == std::string::npos) return {};
    return state.substr(name + 1, state.find('\n', name + 1) - name - 1);
  }
  // The joint list: the rows before the joints, then the joints of the demo skeletons.
  static int jointIndex(const std::string& joint) {
    static const char* const kJoints[] = {"ROOT",   "PELVIS", "SPINE", "SPINE1",
                                          "SPINE2", "NECK",   "HEAD",  "L_ARM"};
    return TControlPanelModel::kJointRowsBefore + indexIn(kJoints, joint);
  }

  // The slider's position as the accessibility interface first reports it (later reads may
  // give a value it kept from before).
  int valueOf(const std::string& slider) {
    const auto found = control(slider, "slider");
    return found ? static_cast<int>(found->value) : -1;
  }
};

TEST_F(ControlPanel, ChoosesLayoutFigureTypeAndMeshes) {
  ASSERT_TRUE(showTab("Character"));
  const int one = litPixels();
  ASSERT_TRUE(chooseAt("Layout", layoutIndex("Two - facing")));
  EXPECT_TRUE(waitUntil([&] { return litPixels() * 10 > 16 * one; }))
      << "two figures: " << litPixels() << " lit pixels against " << one << " for one";
  screenshot(desktop->rect(window), "two-figures");

  // Sim1, an adult male, becomes a boy: the view changes.
  ASSERT_TRUE(chooseAt("Control", 0));  // "Sim1"
  const TImage man = steadyView();
  ASSERT_TRUE(chooseAt("Figure type", typeIndex("boy")));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), man) > 30; }))
      << "the boy does not show";

  // Another body mesh loads for Sim2: the view changes again.
  ASSERT_TRUE(chooseAt("Body filter", 0));  // "any"
  ASSERT_TRUE(chooseAt("Control", 1));      // "Sim2"
  EXPECT_TRUE(chooseAnotherBy("Body mesh")) << "another body mesh does not show";
  screenshot(desktop->rect(window), "character-tab");

  // The state file written at close keeps what was chosen: Sim2 of "Two - facing" in
  // control, Sim1 a boy (type 2 on the child's skeleton), Sim2 in another body.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const std::string state = readFile(folder + "/Tavorin7.fig");
  EXPECT_NE(state.find("<control>\n1 4 "), std::string::npos) << state;
  EXPECT_NE(state.find("\n0 1 2 1 "), std::string::npos) << state;
  EXPECT_NE(partChoice(state, "1 1 1 0 0"), "xskin-b008fafit_01-PELVIS-BODY") << state;
}

TEST_F(ControlPanel, AJointSliderBendsAJointAndUndoPutsItBack) {
  ASSERT_TRUE(showTab("Character"));
  ASSERT_TRUE(chooseAt("Joint", jointIndex("L_ARM")));
  EXPECT_FALSE(looksEnabled("Undo"));
  const TImage straight = steadyView();

  // "Fine" turns the arm a little; Undo puts it back.
  ASSERT_TRUE(clickOn("Fine", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 20, 50));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) > 0; }))
      << "a fine turn changes nothing";
  const int fineChange = differentPixels(steadyView(), straight);
  EXPECT_TRUE(waitUntil([&] { return looksEnabled("Undo"); }));
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) == 0; }))
      << "Undo does not put the arm back";

  // "Course" turns it further for the same keys.
  ASSERT_TRUE(clickOn("Course", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 20, 50));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) > fineChange; }));
  const int courseChange = differentPixels(steadyView(), straight);
  EXPECT_GT(courseChange, 2 * fineChange) << "a course turn is not larger than a fine one";
  screenshot(desktop->rect(window), "arm-turned");
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) == 0; }))
      << "Undo does not put the arm back";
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

// Each tab of the two tab controls shows its own page. The strips show only some of their
// tabs in the pane's width: the keyboard goes on to the next tab from a clicked one.
TEST_F(ControlPanel, EachTabShowsItsPage) {
  ASSERT_TRUE(placeOf("Rotation", "combo box"));
  screenshot(pane(), "lights-camera");
  ASSERT_TRUE(showTab("Character"));
  ASSERT_TRUE(placeOf("Joint", "combo box"));
  screenshot(pane(), "character");
  const auto next = [&](const std::string& control, const std::string& role,
                        const std::string& name) {
    const TImage before = desktop->grabSettled(pane(), 5);
    desktop->tap(XK_Right);
    EXPECT_TRUE(waitUntil([&] { return differentPixels(desktop->grab(pane()), before) > 1000; }))
        << "no other page after " << name;
    forgetPlaces();
    EXPECT_TRUE(placeOf(control, role)) << name << " shows no " << control;
    screenshot(pane(), name);
  };
  next("+Child", "push button", "sequencing");
  next("Unload", "push button", "library-manager");

  // The lower tab control, from its first tab.
  ASSERT_TRUE(clickOn("User camera/light positions", "page tab"));
  ASSERT_TRUE(placeOf("Mouse target", "combo box"));
  screenshot(pane(), "user-positions");
  next("Timeline", "", "animation-timeline");
}

TEST_F(ControlPanel, TheStateFileRestoresLayoutFigureAndParts) {
  ASSERT_TRUE(showTab("Character"));
  ASSERT_TRUE(chooseAt("Layout", layoutIndex("Three - no offset")));
  // Sim1, not the figure selected at start, in another body.
  ASSERT_TRUE(chooseAt("Control", 0));      // "Sim1"
  ASSERT_TRUE(chooseAt("Body filter", 0));  // "any"
  EXPECT_TRUE(chooseAnotherBy("Body mesh"));
  const TImage shown = steadyView();
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const std::string state = readFile(folder + "/Tavorin7.fig");
  EXPECT_NE(state.find("<control>\n0 5 4 3 3 0\n..nolib..\n"), std::string::npos) << state;
  const std::string body = partChoice(state, "0 0 1 0 0");
  EXPECT_NE(body, "xskin-b001mafit_01-PELVIS-BODY") << state;
  EXPECT_NE(body.find("PELVIS-BODY"), std::string::npos) << state;

  // The next start shows the same figures, dressed the same.
  ASSERT_TRUE(start("tavorin", folder).started());
  const auto again = desktop->waitForWindow(
      [](const std::string& t) { return t.rfind(kTitle, 0) == 0; }, kStartTimeout);
  ASSERT_TRUE(again);
  window = *again;
  ASSERT_TRUE(desktop->activate(window));
  settleWindow();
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
