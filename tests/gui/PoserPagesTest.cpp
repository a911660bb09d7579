// The pose library manager, the keyframe timeline with the KeyFrame menu, and the Sequencing
// tab as a user meets them: menus opened with their mnemonics, dialogs answered through the
// window system, controls found by their accessible names, checked by the title, what the
// timeline shows and the files the program writes.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "PanelSession.h"

namespace gui {
namespace {

class PoserPages : public TPanelTest {
 protected:
  void SetUp() override {
    // A screen tall enough for the whole panel: no control needs the pane scrolled.
    screenHeight = 1400;
    TPanelTest::SetUp();
  }

  void beforeStart() override { openAsTallAsTheScreen(); }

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
    if (timelineRect.width == 0) {
      const auto t = control("Timeline");
      if (!t) return columns;
      timelineRect = t->rect;
    }
    const TImage image = desktop->grab(timelineRect);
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

  // Turns one of the panel's tab controls (the upper one: "Lights/Camera", "Character",
  // "Sequencing", "Library Manager"; the lower one: "User camera/light positions", "Animation
  // timeline") to its page, one click on the strip's arrow a page, each seen to change what
  // the page shows. The accessibility interface is asked only for the strips' places, at the
  // start: what it says of pages shown before may lag behind.
  bool turnTo(int page, bool upper = true) {
    int& shown = upper ? upperPage : lowerPage;
    if (strips.empty()) {
      const auto first = control("Lights/Camera", "page tab");
      const auto second = control("User camera/light positions", "page tab");
      if (!first || !second) return false;
      strips = {pane(), first->rect, second->rect};
    }
    const TRect area = strips[0];
    const TRect tab = strips[upper ? 1 : 2];
    const TRect below{area.x, tab.y + tab.height + 4, area.width, 120};
    while (shown != page) {
      const bool forward = page > shown;
      bool turned = false;
      for (int attempt = 0; attempt < 3 && !turned; ++attempt) {
        const TImage before = desktop->grab(below);
        desktop->click(forward ? area.x + area.width - 14 : area.x + 14, tab.centreY());
        turned = waitUntil([&] { return differentPixels(desktop->grab(below), before) > 50; }, 10);
      }
      if (!turned) return false;
      shown += forward ? 1 : -1;
    }
    // The new page drawn whole.
    waitUntil([&] { return desktop->grabSettled(below).width > 0; }, 5);
    return true;
  }

  // Gives a combo box of a dialog the keyboard focus (the dialog stays where it opened, so
  // its place is the one the accessibility interface gives) and presses the key.
  bool keyInDialog(const std::string& combo, TKeySym key) {
    const auto found = control(combo, "combo box");
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    waitUntil([&] { return popupOpen(); }, 5);
    desktop->tap(XK_Escape);
    if (!waitUntil([&] { return !popupOpen(); }, 5)) return false;
    desktop->tap(key);
    return true;
  }

  // "Save Pose &To Library" with a new pose name: the controlled figure's pose stored.
  void storePose(const std::string& name) {
    menu(XK_s, XK_t);
    const TWindow store = dialog("Access Pose Library");
    ASSERT_TRUE(clickButtonIn(store, "Add"));
    typeInto(dialog("Input name"), name);
    ASSERT_TRUE(clickButtonIn(store, "OK"));
    ASSERT_TRUE(desktop->waitUntilGone(store));
  }

  // Bends the joint the "Joint" list shows after that many steps down from the one it shows.
  void bendJoint(int steps) {
    ASSERT_TRUE(keyOn("Joint", XK_Down));
    for (int i = 1; i < steps; ++i) desktop->tap(XK_Down);
    const TImage straight = steadyView();
    ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10, 50));
    ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) > 20; }))
        << "the joint does not bend";
  }

  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The innermost object of that name on the screen (a group and the control inside it may
  // share a name).
  std::optional<TAccessible> innermost(const std::string& name) {
    std::optional<TAccessible> found;
    waitUntil([&] {
      for (const TAccessible& a : bus->objects(kProgram)) {
        if (a.name == name && a.onScreen() &&
            (!found || a.rect.width * a.rect.height < found->rect.width * found->rect.height)) {
          found = a;
        }
      }
      return found.has_value();
    });
    return found;
  }

  // A sequencer state file's sequences: the lines before "Selected".
  static std::string sequencesOf(const std::string& state) {
    return state.substr(0, state.find("\nSelected "));
  }

  // The timeline's place, found once: the pixel checks look at it often.
  TRect timelineRect;
  // The pages the tab controls show, and the places of the pane and the two strips' first tabs.
  int upperPage = 0, lowerPage = 0;
  std::vector<TRect> strips;
};

TEST_F(PoserPages, APoseStoredSavedUnloadedLoadedAndAppliedToAnotherFigure) {
  const std::string library = folder + "/mine.psl";
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);

  // Sim2's arm bent, then stored as "Wave" through "Access Pose Library".
  ASSERT_TRUE(turnTo(1));  // "Character"
  // From ROOT, the first joint of the skeleton, down past PELVIS, SPINE, SPINE1, SPINE2, NECK
  // and HEAD to L_ARM.
  ASSERT_TRUE(keyOn("Joint", XK_Down));
  for (int i = 1; i < 7; ++i) desktop->tap(XK_Down);
  const TImage straight = steadyView();
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10, 50));
  ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) > 20; }))
      << "the arm does not bend";
  screenshot(desktop->rect(window), "arm-bent");
  menu(XK_s, XK_t);  // "Save Pose &To Library"
  const TWindow access = dialog("Access Pose Library");
  ASSERT_TRUE(clickButtonIn(access, "Add"));
  typeInto(dialog("Input name"), "Wave");
  dialogShot(access, "access-pose-library-save");
  ASSERT_TRUE(clickButtonIn(access, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(access));

  menu(XK_s, XK_s);  // "&Save Pose Library": no file yet, so asked for one
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nWave\n") != std::string::npos; }))
      << readFile(library);

  // The first library made active with "Choose Pose Library", so that "Mine" is the
  // secondary one, and unloaded from the Library Manager page.
  menu(XK_s, XK_c);  // "&Choose Pose Library"
  const TWindow chooser = dialog("Select required library");
  dialogShot(chooser, "select-required-library");
  desktop->tap(XK_Home);
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(chooser));
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + " <unnamed library>"))
      << desktop->title(window);
  ASSERT_TRUE(turnTo(3));  // "Library Manager"
  const auto secondary = control("Secondary library", "combo box");
  ASSERT_TRUE(secondary);
  const TImage named = desktop->grab(secondary->rect);
  screenshot(desktop->rect(window), "library-manager");
  ASSERT_TRUE(clickOn("Unload", "push button"));
  EXPECT_TRUE(waitUntil([&] {
    return differentPixels(desktop->grab(secondary->rect), named) > 20;
  })) << "the secondary library still shows";
  // Loaded again: had "Mine" stayed, the same name would ask for a new one.
  menu(XK_s, XK_l);  // "&Load Pose Library"
  answerFile(dialog("Open"), library);
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  EXPECT_FALSE(desktop->waitForTitle("Rename Library", 1));
  screenshot(desktop->rect(window), "library-loaded");

  // Applied to Sim1: its arm bends as Sim2's did.
  ASSERT_TRUE(turnTo(1));
  const int one = litPixels();
  ASSERT_TRUE(keyOn("Layout", XK_Down));  // from "Sim2" to "Two - facing"
  ASSERT_TRUE(waitUntil([&] { return litPixels() * 10 > 16 * one; })) << "no second figure";
  ASSERT_TRUE(keyOn("Control", XK_Home));  // Sim1
  const TImage before = steadyView();
  menu(XK_s, XK_p);  // "Select &Pose": opens at "Wave", the pose chosen last time
  const TWindow apply = dialog("Access Pose Library");
  dialogShot(apply, "access-pose-library-apply");
  ASSERT_TRUE(clickButtonIn(apply, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(apply));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) > 20; }))
      << "Sim1 keeps its pose";
  screenshot(desktop->rect(window), "pose-applied");

  // Stored again from Sim1: both records are the same pose.
  menu(XK_s, XK_t);
  const TWindow store = dialog("Access Pose Library");
  ASSERT_TRUE(clickButtonIn(store, "Add"));
  typeInto(dialog("Input name"), "Copy");
  ASSERT_TRUE(clickButtonIn(store, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(store));
  menu(XK_s, XK_s);  // saved to its own file without a dialog
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nCopy\n") != std::string::npos; }));
  const std::string text = readFile(library);
  const std::string wave = poseRecord(text, "Wave"), copy = poseRecord(text, "Copy");
  EXPECT_FALSE(wave.empty()) << text;
  EXPECT_EQ(wave, copy) << text;
}

TEST_F(PoserPages, AKeyframeAnimationMadeEditedOnTheTimelineConvertedAndSavedAtClose) {
  menu(XK_k, XK_t);  // "New Animation: &Tranlation"
  const TWindow make = dialog("New Key Frame");
  dialogShot(make, "new-key-frame");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(make));
  menu(XK_k, XK_k);  // "Add &Keyframe" at the offered time, 14
  const TWindow add = dialog("Add Key Frame");
  dialogShot(add, "add-key-frame");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(add));

  ASSERT_TRUE(turnTo(1, false));  // "Animation timeline"
  const auto timeline = control("Timeline");
  ASSERT_TRUE(timeline);
  timelineRect = timeline->rect;
  // Keys at 0, 14, 15 and 29 frames of 30: blue lines, the selected one red.
  ASSERT_TRUE(waitUntil([&] { return !timelineColumns(0, 0, 255).empty(); }));
  screenshot(desktop->rect(window), "timeline-page");
  // A click at 40 percent selects the key at 14 (48 percent): red there.
  const TRect r = timelineRect;
  desktop->click(r.x + r.width * 40 / 100, r.y + r.height / 8);
  const auto lineNear = [&](const std::vector<int>& columns, int percent) {
    return std::any_of(columns.begin(), columns.end(),
                       [&](int x) { return std::abs(x - r.width * percent / 100) <= 3; });
  };
  ASSERT_TRUE(waitUntil([&] { return lineNear(timelineColumns(255, 0, 0), 48); }))
      << "the key at 14 is not selected";
  screenshot(r, "timeline-keys");
  menu(XK_k, XK_m);  // "&Move Keyframe" to 7
  const TWindow move = dialog("Move key frame to...");
  dialogShot(move, "input-value");
  typeInto(move, "7");
  // A key now stands at 7 frames of 29 (24 percent), none at 14 (48 percent).
  const auto keyLines = [&] {
    std::vector<int> lines = timelineColumns(0, 0, 255);
    const std::vector<int> red = timelineColumns(255, 0, 0);
    lines.insert(lines.end(), red.begin(), red.end());
    return lines;
  };
  EXPECT_TRUE(waitUntil([&] {
    const std::vector<int> lines = keyLines();
    return lineNear(lines, 24) && !lineNear(lines, 48);
  })) << "no key moved to 7";
  screenshot(r, "timeline-moved");

  menu(XK_k, XK_c);  // "Convert to &CFP"
  // Closing asks about the changed animation; Cancel keeps the program open.
  desktop->requestClose(window);
  const TWindow ask = dialog("Sim2");
  dialogShot(ask, "close-question");
  desktop->tap(XK_Escape);
  ASSERT_TRUE(desktop->waitUntilGone(ask));
  EXPECT_TRUE(program->running());
  EXPECT_TRUE(desktop->exists(window));
  // Yes saves it as a skill.
  desktop->requestClose(window);
  ASSERT_TRUE(dialog("Sim2"));
  desktop->tap(XK_Return);
  answerFile(dialog("Save As"), folder + "/walk.cmx");
  ASSERT_TRUE(program->waitForExit()) << "the program did not close";
  EXPECT_TRUE(std::filesystem::exists(folder + "/walk.cmx"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/xskill-walk.cfp") ||
              std::filesystem::exists(folder + "/walk.cmx.bcf"));
}

TEST_F(PoserPages, ASequenceBuiltRunHaltedWrittenAndLoaded) {
  ASSERT_TRUE(turnTo(2));  // "Sequencing"
  // A loop under the root: the new node is unset; End makes it "Random select", whose list
  // begins with "Loop*n", which Home then chooses.
  ASSERT_TRUE(clickOn("+Child", "push button"));
  ASSERT_TRUE(keyOn("Change node type", XK_End));
  ASSERT_TRUE(keyOn("Change node type", XK_Home));
  // A loop shows its count.
  ASSERT_TRUE(control("Loop count", "text"));
  // An action under the loop: Down makes the unset node an action, End gives it the last
  // animation of the list.
  ASSERT_TRUE(clickOn("+Child", "push button"));
  ASSERT_TRUE(keyOn("Change node type", XK_Down));
  ASSERT_TRUE(control("Sim1 Action", "combo box"));
  ASSERT_TRUE(keyOn("Sim1 Action", XK_End));
  screenshot(desktop->rect(window), "sequence-built");

  // The buttons below the node's lists move as the lists show and hide, and the places the
  // accessibility interface gives for them lag behind: they are reached with the keyboard,
  // from the action list that has the focus, in the order of the tab.
  desktop->tap(XK_Tab);  // "Run"
  desktop->tap(XK_space);
  EXPECT_TRUE(desktop->waitForTitle("Running animation sequence")) << desktop->title(window);
  screenshot(desktop->rect(window), "sequence-running");
  desktop->tap(XK_Tab);  // "Halt"
  desktop->tap(XK_space);
  EXPECT_TRUE(waitUntil([&] { return desktop->title(window).rfind(kTitle, 0) == 0; }))
      << desktop->title(window);

  const std::string state = folder + "/walk.sps";
  desktop->tap(XK_Tab);  // "Write"
  desktop->tap(XK_space);
  answerFile(dialog("Save As"), state);
  ASSERT_TRUE(waitUntil([&] { return !readFile(state).empty(); }));
  const std::string written = readFile(state);
  EXPECT_EQ(written.rfind("TavorinSPS 1\n", 0), 0u) << written;
  EXPECT_NE(written.find("\nN 1 "), std::string::npos) << written;
  EXPECT_NE(written.find("\nA "), std::string::npos) << written;

  // Another node, then the file loaded again: written once more, the sequences are the ones
  // written first.
  const auto tree = control("Sequence");
  ASSERT_TRUE(tree);
  const TImage built = desktop->grab(tree->rect);
  ASSERT_TRUE(clickOn("Add", "push button"));  // above the lists: its place stays
  ASSERT_TRUE(waitUntil([&] { return differentPixels(desktop->grab(tree->rect), built) > 20; }))
      << "no node added";
  // From "Add" of an unset node: "Delete", the type list, "Run", "Halt", "Write", "Load".
  for (int i = 0; i < 6; ++i) desktop->tap(XK_Tab);
  desktop->tap(XK_space);
  answerFile(dialog("Open"), state);
  screenshot(desktop->rect(window), "sequence-loaded");
  const std::string again = folder + "/again.sps";
  // The focus is back on "Load"; "Write" comes before it.
  desktop->tap(XK_Tab, {XK_Shift_L});
  desktop->tap(XK_space);
  answerFile(dialog("Save As"), again);
  ASSERT_TRUE(waitUntil([&] { return !readFile(again).empty(); }));
  EXPECT_EQ(sequencesOf(readFile(again)), sequencesOf(written));
}

TEST_F(PoserPages, APoseAppliedThroughASubsetChangesOnlyTheSubsetsJoints) {
  const std::string library = folder + "/subset.psl";
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);

  // Both arms of Sim2 bent, L_ARM (seven joints after ROOT) and R_ARM (seven after L_ARM),
  // and stored as "Both".
  ASSERT_TRUE(turnTo(1));  // "Character"
  bendJoint(7);
  bendJoint(7);
  screenshot(desktop->rect(window), "both-arms-bent");
  storePose("Both");

  // Back to the skeleton's "Default" pose, whole, stored as "Rest".
  menu(XK_s, XK_p);  // "Select &Pose": opens at "Both", the pose chosen last
  const TWindow whole = dialog("Access Pose Library");
  ASSERT_TRUE(keyInDialog("Select Pose", XK_Home));  // "Default"
  ASSERT_TRUE(clickButtonIn(whole, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(whole));
  storePose("Rest");
  const TImage rest = steadyView();

  // "Both" applied through a new subset of the left arm's first three joints.
  menu(XK_s, XK_p);
  const TWindow apply = dialog("Access Pose Library");
  ASSERT_TRUE(keyInDialog("Select Pose", XK_Home));
  desktop->tap(XK_Down);  // "Both", after "Default"
  // Past the pose list's "Add" (for saving only) and the subset list to the subset's "Add".
  desktop->tap(XK_Tab);
  desktop->tap(XK_Tab);
  desktop->tap(XK_space);
  const TWindow joints = dialog("Select joints required for subset");
  const auto list = innermost("Select Joints");
  ASSERT_TRUE(list);
  // Rows: the two translations, then the joints from ROOT: L_ARM is row 9. Home chooses the
  // first row alone, Down moves the choice (its first press, as the screen shows, only
  // settles the list's cursor), Shift+Down adds the next rows.
  desktop->click(list->rect.x + 40, list->rect.y + 8);
  desktop->tap(XK_Home);
  for (int i = 0; i < 10; ++i) desktop->tap(XK_Down);
  desktop->tap(XK_Down, {XK_Shift_L});
  desktop->tap(XK_Down, {XK_Shift_L});
  desktop->tap(XK_Tab);  // "Subset Name"
  desktop->type("Left arm");
  dialogShot(joints, "select-joints-for-subset");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(joints)) << "the joints dialog stays open";
  dialogShot(apply, "access-pose-library-subset");
  ASSERT_TRUE(clickButtonIn(apply, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(apply));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), rest) > 20; }))
      << "the left arm does not bend";
  screenshot(desktop->rect(window), "subset-applied");

  // The figure's pose stored and the library saved: "Result" is "Rest" but for the subset's
  // joints, which are those of "Both"; the right arm, bent in "Both", stays at rest.
  storePose("Result");
  menu(XK_s, XK_s);  // "&Save Pose Library": no file yet, so asked for one
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nResult\n") != std::string::npos; }))
      << readFile(library);
  const std::string text = readFile(library);
  const size_t named = text.find("\nLeft arm\n");
  ASSERT_NE(named, std::string::npos) << text;
  // The subset as the file keeps it: character 3 + i for joint i, 1 and 2 for the two
  // translations, as the pose records' lines (after their "Time" line) are. Three joints,
  // L_ARM among them and R_ARM not.
  const std::string mask = linesOf(text.substr(named + 10)).at(0);
  constexpr size_t kLeftArm = 3 + 7, kRightArm = 3 + 14;
  ASSERT_GE(mask.size(), 3u + 29u) << mask;
  EXPECT_EQ(mask.substr(0, 3), "000") << mask;
  EXPECT_EQ(std::count(mask.begin(), mask.end(), '1'), 3) << mask;
  EXPECT_EQ(mask[kLeftArm], '1') << mask;
  EXPECT_EQ(mask[kRightArm], '0') << mask;

  const std::vector<std::string> atRest = linesOf(poseRecord(text, "Rest"));
  const std::vector<std::string> both = linesOf(poseRecord(text, "Both"));
  const std::vector<std::string> result = linesOf(poseRecord(text, "Result"));
  ASSERT_GE(atRest.size(), 3u + 29u) << text;
  ASSERT_EQ(both.size(), atRest.size()) << text;
  ASSERT_EQ(result.size(), atRest.size()) << text;
  EXPECT_NE(both[kLeftArm], atRest[kLeftArm]) << text;
  EXPECT_NE(both[kRightArm], atRest[kRightArm]) << text;
  EXPECT_EQ(result[0], atRest[0]);
  for (size_t line = 1; line < atRest.size(); ++line) {
    const bool inSubset = line < mask.size() && mask[line] == '1';
    EXPECT_EQ(result[line], inSubset ? both[line] : atRest[line]) << "record line " << line;
  }
}

TEST_F(PoserPages, APosePictureMadeFromTheViewWrittenToThePictureFileAndShown) {
  const std::string library = folder + "/pictures.psl";
  const std::string pictures = folder + "/pictures.psi";
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  ASSERT_TRUE(turnTo(1));  // "Character"
  bendJoint(7);            // L_ARM
  storePose("Wave");
  menu(XK_s, XK_s);
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nWave\n") != std::string::npos; }))
      << readFile(library);

  // The Library Manager page shows the first pose, "Default", which has no picture.
  ASSERT_TRUE(turnTo(3));  // "Library Manager"
  const auto box = control("Pose picture");
  ASSERT_TRUE(box);
  const TRect r = box->rect;
  const int area = r.width * r.height;
  const auto ground = [](const TImage& i) {
    return i.count([](int red, int g, int b) { return red == 236 && g == 233 && b == 216; });
  };
  const auto dark = [](const TImage& i) {
    return i.count([](int red, int g, int b) { return red + g + b < 60; });
  };
  ASSERT_TRUE(waitUntil([&] {
    const TImage i = desktop->grab(r);
    return ground(i) > area * 7 / 10 && dark(i) > 5;
  })) << "no \"No image\"; see "
      << screenshot(r, "no-picture");
  ASSERT_TRUE(keyOn("Pose selection", XK_End));  // "Wave"
  waitUntil([&] { return desktop->grabSettled(r).width > 0; }, 5);
  EXPECT_GT(ground(desktop->grab(r)), area * 7 / 10) << "Wave has a picture already";
  screenshot(desktop->rect(window), "library-manager-no-image");

  // "New Image": the view's next frame becomes Wave's picture, shown in the box (the dark
  // ground of the view with the small figure on it, the sides of the square box in the
  // picture's ground colour) and written to the library's picture file.
  ASSERT_TRUE(clickOn("New Image", "push button"));
  EXPECT_TRUE(waitUntil([&] { return dark(desktop->grab(r)) > area / 4; }))
      << "no picture shown; see " << screenshot(r, "picture-missing");
  screenshot(r, "pose-picture");
  screenshot(desktop->rect(window), "library-manager-picture");
  EXPECT_TRUE(waitUntil([&] { return !readFile(pictures).empty(); })) << "no " << pictures;

  // Saved again, the library gives Wave its picture: the command-line tool reads it back.
  const std::string before = readFile(library);
  menu(XK_s, XK_s);  // to its own file, without a dialog
  ASSERT_TRUE(waitUntil([&] { return readFile(library) != before; })) << "the library not saved";
  const std::string bmp = folder + "/wave.bmp";
  const std::string command = std::string(TAVORIN_BIN_DIR) + "/tavorin-cli psl picture '" +
                              library + "' Wave --out '" + bmp + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(std::filesystem::exists(bmp));
}

}  // namespace
}  // namespace gui
