// The pose library manager, the keyframe timeline with the KeyFrame menu, and the Sequencing
// tab as a user meets them: menus opened with their mnemonics, dialogs answered through the
// window system, controls found by their accessible names, checked by the title, what the
// timeline shows and the files the program writes.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "PanelSession.h"

namespace gui {
namespace {

constexpr TRect kScreen{0, 0, 1024, 768};

class PoserPages : public TPanelTest {
 protected:
  // The enabled push button of that name on the screen (dialogs have several "Add").
  bool clickEnabledButton(const std::string& name) {
    std::optional<TAccessible> button;
    waitUntil([&] {
      for (const TAccessible& a : bus->objects(kProgram)) {
        if (a.name == name && a.role == "push button" && a.enabled && a.onScreen()) button = a;
      }
      return button.has_value();
    });
    if (!button) return false;
    desktop->click(button->rect.centreX(), button->rect.centreY());
    return true;
  }

  // Runs a menu command by its menu's and its item's mnemonics.
  void menu(TKeySym title, TKeySym item) {
    ASSERT_TRUE(desktop->activate(window));
    desktop->tap(title, {XK_Alt_L});
    ASSERT_TRUE(waitUntil([&] { return !desktop->popups().empty(); })) << "no menu opened";
    desktop->tap(item);
  }

  // Waits for the dialog (or message box) of that title; its window.
  TWindow dialog(const std::string& title) {
    const auto w = desktop->waitForTitle(title);
    EXPECT_TRUE(w) << "no window \"" << title << "\"";
    if (!w) return 0;
    desktop->activate(*w);
    return *w;
  }

  // Answers a file dialog with a full path.
  void answerFile(TWindow fileDialog, const std::string& path) {
    ASSERT_TRUE(fileDialog);
    // GTK's chooser takes a typed path in its name box (Ctrl+L opens one when hidden).
    desktop->tap(XK_l, {XK_Control_L});
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(path);
    desktop->tap(XK_Return);
    EXPECT_TRUE(desktop->waitUntilGone(fileDialog));
  }

  void typeInto(TWindow w, const std::string& text) {
    ASSERT_TRUE(w);
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(text);
    desktop->tap(XK_Return);
    EXPECT_TRUE(desktop->waitUntilGone(w)) << "the dialog stays open";
  }

  // The pose record lines of a pose in a library file: from its name line to the next
  // "Time" line after the record.
  static std::string poseRecord(const std::string& library, const std::string& name) {
    std::istringstream in(library);
    std::string line, record;
    bool inside = false;
    while (std::getline(in, line)) {
      if (inside) {
        if (line.rfind("Time", 0) == 0 && !record.empty()) break;
        if (line == "</pose>") break;
        // The next pose's first line: picture id and comment length.
        if (!record.empty() && line.find_first_not_of("-0123456789 ") == std::string::npos &&
            std::count(line.begin(), line.end(), ' ') == 1) {
          break;
        }
        record += line + "\n";
      } else if (line == name) {
        inside = true;
      }
    }
    return record;
  }

  // Columns of the timeline's key band holding the colour (red low byte first).
  std::vector<int> timelineColumns(int r, int g, int b) {
    std::vector<int> columns;
    const auto t = control("Timeline");
    if (!t) return columns;
    const TImage image = desktop->grab(t->rect);
    const int y = image.height / 8;
    for (int x = 0; x < image.width; ++x) {
      const size_t at =
          3 * (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x));
      if (image.rgb[at] == r && image.rgb[at + 1] == g && image.rgb[at + 2] == b) {
        columns.push_back(x);
      }
    }
    return columns;
  }
};

TEST_F(PoserPages, DISABLED_APoseStoredSavedUnloadedLoadedAndAppliedToAnotherFigure) {
  const std::string library = folder + "/mine.psl";
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);

  // The figure's arm bent, then stored as "Wave" through "Access Pose Library".
  ASSERT_TRUE(showPage("Lights/Camera", "Joint", "combo box"));
  ASSERT_EQ(choose("Joint", "L_ARM"), "L_ARM");
  screenshot(kScreen, "joint");
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10));
  menu(XK_s, XK_t);  // "Save Pose &To Library"
  const TWindow access = dialog("Access Pose Library");
  ASSERT_TRUE(clickEnabledButton("Add"));
  typeInto(dialog("Input name"), "Wave");
  screenshot(kScreen, "access-pose-library");
  desktop->activate(access);
  ASSERT_TRUE(clickEnabledButton("OK"));
  ASSERT_TRUE(desktop->waitUntilGone(access));

  menu(XK_s, XK_s);  // "&Save Pose Library": no file yet, so asked for one
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nWave\n") != std::string::npos; }))
      << readFile(library);

  // Unloaded as the secondary library, then loaded again.
  ASSERT_TRUE(showPage("Lights/Camera", "Unload", "push button"));
  ASSERT_EQ(choose("Active library", " <unnamed library>"), " <unnamed library>");
  screenshot(desktop->rect(window), "library-manager");
  ASSERT_TRUE(clickEnabledButton("Unload"));
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + " <unnamed library>"));
  menu(XK_s, XK_l);  // "&Load Pose Library"
  answerFile(dialog("Open"), library);
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  ASSERT_TRUE(choose("Pose selection", "Wave") == "Wave");
  screenshot(desktop->rect(window), "library-loaded");

  // Applied to Sim1 and stored again from there: both records are the same pose.
  ASSERT_TRUE(showPage("Lights/Camera", "Joint", "combo box"));
  ASSERT_FALSE(choose("Layout", "Two - facing").empty());
  ASSERT_EQ(choose("Control", "Sim1"), "Sim1");
  menu(XK_s, XK_p);  // "Select &Pose"
  const TWindow apply = dialog("Access Pose Library");
  ASSERT_TRUE(apply);
  ASSERT_TRUE(clickOn("Select Pose", "combo box"));
  std::vector<TAccessible> items;
  waitUntil([&] { return !(items = openItems()).empty(); });
  for (const TAccessible& a : items) {
    if (a.name == "Wave") desktop->click(a.rect.centreX(), a.rect.centreY());
  }
  waitUntil([&] { return openItems().empty(); });
  desktop->activate(apply);
  ASSERT_TRUE(clickEnabledButton("OK"));
  ASSERT_TRUE(desktop->waitUntilGone(apply));
  menu(XK_s, XK_t);
  const TWindow store = dialog("Access Pose Library");
  ASSERT_TRUE(clickEnabledButton("Add"));
  typeInto(dialog("Input name"), "Copy");
  desktop->activate(store);
  ASSERT_TRUE(clickEnabledButton("OK"));
  ASSERT_TRUE(desktop->waitUntilGone(store));
  menu(XK_s, XK_s);  // saved to its own file without a dialog
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nCopy\n") != std::string::npos; }));
  const std::string text = readFile(library);
  const std::string wave = poseRecord(text, "Wave"), copy = poseRecord(text, "Copy");
  EXPECT_FALSE(wave.empty()) << text;
  EXPECT_EQ(wave, copy) << text;
  screenshot(desktop->rect(window), "pose-applied");
}

TEST_F(PoserPages, DISABLED_AKeyframeAnimationMadeEditedOnTheTimelineConvertedAndSavedAtClose) {
  menu(XK_k, XK_t);  // "New Animation: &Tranlation"
  const TWindow make = dialog("New Key Frame");
  screenshot(kScreen, "new-key-frame");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(make));
  menu(XK_k, XK_k);  // "Add &Keyframe" at the offered time, 14
  const TWindow add = dialog("Add Key Frame");
  screenshot(kScreen, "add-key-frame");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(add));

  const bool timelineShown =
      showPage("User camera/light positions", "Timeline", "", "Animation timeline");
  screenshot(kScreen, "timeline-page");
  ASSERT_TRUE(timelineShown);
  const auto timeline = control("Timeline");
  ASSERT_TRUE(timeline);
  // Keys at 0, 14, 15 and 29 frames of 30: blue lines, the selected one red.
  ASSERT_TRUE(waitUntil([&] { return !timelineColumns(0, 0, 255).empty(); }));
  screenshot(timeline->rect, "timeline-keys");
  // A click at 40 percent selects the key at 14 (48 percent): red there.
  const TRect r = timeline->rect;
  desktop->click(r.x + r.width * 40 / 100, r.y + r.height / 8);
  const auto redNear = [&](int percent) {
    const std::vector<int> red = timelineColumns(255, 0, 0);
    return std::any_of(red.begin(), red.end(),
                       [&](int x) { return std::abs(x - r.width * percent / 100) <= 3; });
  };
  EXPECT_TRUE(waitUntil([&] { return redNear(48); }));
  menu(XK_k, XK_m);  // "&Move Keyframe" to 7
  const TWindow move = dialog("Move key frame to...");
  screenshot(kScreen, "input-value");
  typeInto(move, "7");
  EXPECT_TRUE(waitUntil([&] { return redNear(24) || !timelineColumns(0, 0, 255).empty(); }));
  const std::vector<int> blue = timelineColumns(0, 0, 255);
  const std::vector<int> red = timelineColumns(255, 0, 0);
  std::vector<int> lines = blue;
  lines.insert(lines.end(), red.begin(), red.end());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](int x) {
    return std::abs(x - r.width * 7 / 29) <= 3;
  })) << "no key at 7 frames";
  screenshot(timeline->rect, "timeline-moved");

  menu(XK_k, XK_c);  // "Convert to &CFP"
  // Closing asks about the changed animation; Cancel keeps the program open.
  desktop->requestClose(window);
  const TWindow ask = dialog("Sim2");
  screenshot(kScreen, "close-question");
  desktop->tap(XK_Escape);
  ASSERT_TRUE(desktop->waitUntilGone(ask));
  EXPECT_TRUE(program->running());
  EXPECT_TRUE(desktop->exists(window));
  // Yes saves it as a skill.
  desktop->requestClose(window);
  dialog("Sim2");
  desktop->tap(XK_Return);
  answerFile(dialog("Save As"), folder + "/walk.cmx");
  ASSERT_TRUE(program->waitForExit()) << "the program did not close";
  EXPECT_TRUE(std::filesystem::exists(folder + "/walk.cmx"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/xskill-walk.cfp") ||
              std::filesystem::exists(folder + "/walk.cmx.bcf"));
}

TEST_F(PoserPages, DISABLED_ASequenceBuiltRunHaltedWrittenAndLoaded) {
  ASSERT_TRUE(showPage("Lights/Camera", "+Child", "push button"));
  ASSERT_TRUE(clickOn("+Child", "push button"));
  waitUntil([&] { return bus->find(kProgram, "Change node type", "combo box").has_value(); });
  screenshot(kScreen, "sequencing");
  ASSERT_EQ(choose("Change node type", "Loop*n"), "Loop*n");
  ASSERT_TRUE(clickOn("+Child", "push button"));
  ASSERT_EQ(choose("Change node type", "Action"), "Action");
  // The first animation of the list, chosen with the keyboard: the node takes its name.
  ASSERT_TRUE(clickOn("Sim1 Action", "combo box"));
  ASSERT_TRUE(waitUntil([&] { return !desktop->popups().empty(); }));
  desktop->tap(XK_Down);
  desktop->tap(XK_Return);
  EXPECT_TRUE(waitUntil([&] { return !bus->find(kProgram, "Unset action").has_value(); }));
  screenshot(desktop->rect(window), "sequence-built");

  ASSERT_TRUE(clickOn("Run", "push button"));
  EXPECT_TRUE(desktop->waitForTitle("Running animation sequence")) << desktop->title(window);
  ASSERT_TRUE(clickOn("Halt", "push button"));
  EXPECT_TRUE(waitUntil([&] { return desktop->title(window).rfind(kTitle, 0) == 0; }));

  const std::string state = folder + "/walk.sps";
  ASSERT_TRUE(clickOn("Write", "push button"));
  answerFile(dialog("Save As"), state);
  const std::string written = readFile(state);
  EXPECT_EQ(written.rfind("TavorinSPS 1\n", 0), 0u) << written;
  EXPECT_NE(written.find("\nN 1 "), std::string::npos) << written;
  EXPECT_NE(written.find("\nA "), std::string::npos) << written;

  // Another node, then the file loaded again: the tree is the written one.
  ASSERT_TRUE(clickOn("Add", "push button"));
  ASSERT_TRUE(waitUntil([&] { return bus->find(kProgram, "Unset").has_value(); }));
  ASSERT_TRUE(clickOn("Load", "push button"));
  answerFile(dialog("Open"), state);
  EXPECT_TRUE(waitUntil([&] { return !bus->find(kProgram, "Unset").has_value(); }));
  EXPECT_TRUE(bus->find(kProgram, "Loop *5").has_value());
  screenshot(desktop->rect(window), "sequence-loaded");
}

}  // namespace
}  // namespace gui
