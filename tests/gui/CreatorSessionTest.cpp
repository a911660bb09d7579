// A creator's session from start to restart, as a new user walks it at the program's default
// window size on an ordinary 1366 x 768 screen: two figures facing, an arm bent with the joint
// sliders and one drag taken back, the pose kept in a new library with a comment and a
// picture, saved, unloaded, loaded and applied to the other figure, the second figure made a
// child, a keyframe animation made, edited on the timeline, played, converted and saved into
// the game folder, loaded back from the animation list, looped for Sim1 by a sequence, three
// frames captured, the figure exported, the program closed through the window manager with
// its questions answered, and started again. Real input only; each step is checked by what a
// user sees and by the files the program writes.
#include <X11/keysym.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DefaultWindow.h"
#include "panel/ControlPanelModel.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

class CreatorSession : public TDefaultWindowTest {};

TEST_F(CreatorSession, FromStartToRestart) {
  const TRect startedAt = desktop->rect(window);
  screenshot(screen(), "started");

  // "Two - facing": Sim2 joins Sim1.
  ASSERT_TRUE(turnTo(kCharacter));
  const int one = litPixels();
  ASSERT_TRUE(chooseAt("Layout", 4));  // "Two - facing"
  ASSERT_TRUE(waitUntil([&] { return litPixels() * 10 > 16 * one; })) << "no second figure";
  ASSERT_TRUE(chooseAt("Control", 0));  // Sim1

  // Sim1's left arm bent by two drags of the first joint slider; Undo takes back the second.
  ASSERT_TRUE(chooseAt("Joint", TControlPanelModel::kJointRowsBefore + 7));  // L_ARM
  const TImage straight = steadyView();
  const TImage leftBefore = half(true);
  dragSlider("SliderJ1", 18);
  ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), straight) > 20; }))
      << "the first drag bends nothing";
  const TImage firstDrag = steadyView();
  // Which half of the view is Sim1's: the one the bend changed.
  const bool sim1Left = differentPixels(half(true), leftBefore) > 20;
  dragSlider("SliderJ1", 18);
  ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), firstDrag) > 20; }))
      << "the second drag bends nothing";
  const TImage secondDrag = steadyView();
  screenshot(screen(), "arm-bent");
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), firstDrag) < 10; }))
      << "Undo does not take back the second drag alone; see "
      << screenshot(screen(), "undo-one-drag");
  EXPECT_GT(differentPixels(steadyView(), straight), 20) << "Undo took back both drags";
  screenshot(screen(), "one-drag-undone");

  // The pose in a new library, with a comment and a picture; saved, unloaded and loaded.
  const std::string library = folder + "/mine.psl";
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  menu(XK_s, XK_t);  // "Save Pose &To Library"
  const TWindow store = dialog("Access Pose Library");
  ASSERT_TRUE(clickButtonIn(store, "Add"));
  typeInto(dialog("Input name"), "Wave");
  const auto comment = control("Comment");
  ASSERT_TRUE(comment);
  desktop->click(comment->rect.centreX(), comment->rect.centreY());
  desktop->type("Left arm up");
  dialogShot(store, "store-pose");
  ASSERT_TRUE(clickButtonIn(store, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(store));
  ASSERT_TRUE(turnTo(kLibraryManager));
  ASSERT_TRUE(keyOn("Pose selection", XK_End));  // "Wave"
  const auto box = control("Pose picture");
  ASSERT_TRUE(box);
  ASSERT_TRUE(clickOn("New Image", "push button"));
  const auto dark = [](const TImage& i) {
    return i.count([](int red, int g, int b) { return red + g + b < 60; });
  };
  EXPECT_TRUE(waitUntil([&] {
    return dark(desktop->grab(box->rect)) > box->rect.width * box->rect.height / 4;
  })) << "no picture";
  screenshot(screen(), "library-picture");
  menu(XK_s, XK_s);  // "&Save Pose Library": asked for a file
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return readFile(library).find("\nWave\n") != std::string::npos; }))
      << readFile(library);
  EXPECT_NE(readFile(library).find("Left arm up"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder + "/mine.psi"));
  menu(XK_s, XK_c);  // "&Choose Pose Library": the first one, so "Mine" is the secondary
  const TWindow chooser = dialog("Select required library");
  desktop->tap(XK_Home);
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(chooser));
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + " <unnamed library>"));
  toTop();
  const auto secondary = scrolledInto("Secondary library", "combo box");
  ASSERT_TRUE(secondary);
  const TImage named = desktop->grabSettled(secondary->rect, 5);
  const auto unload = scrolledInto("Unload", "push button");
  ASSERT_TRUE(unload);
  screenshot(screen(), "before-unload");
  desktop->click(unload->rect.centreX(), unload->rect.centreY());
  EXPECT_TRUE(waitUntil([&] {
    return differentPixels(desktop->grab(secondary->rect), named) > 20;
  })) << "the secondary library still shows; see "
      << screenshot(screen(), "not-unloaded");
  screenshot(screen(), "unloaded");
  menu(XK_s, XK_l);  // "&Load Pose Library"
  answerFile(dialog("Open"), library);
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);

  // Applied to Sim2: its arm bends as Sim1's did.
  ASSERT_TRUE(turnTo(kCharacter));
  ASSERT_TRUE(chooseAt("Control", 1));  // Sim2
  const TImage sim2Before = steadyView();
  menu(XK_s, XK_p);  // "Select &Pose": opens at "Wave", the pose chosen last
  const TWindow apply = dialog("Access Pose Library");
  dialogShot(apply, "apply-pose");
  ASSERT_TRUE(clickButtonIn(apply, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(apply));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), sim2Before) > 3; }))
      << "Sim2 keeps its pose";
  screenshot(screen(), "pose-applied");

  // Sim2 becomes a child: a boy, smaller than the woman.
  const TImage woman = steadyView();
  ASSERT_TRUE(chooseAt("Figure type", 2));  // "boy"
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), woman) > 30; }))
      << "the boy does not show";
  screenshot(screen(), "sim2-a-child");

  // A keyframe animation of Sim1 from its pose to "Wave", a key added and moved on the
  // timeline; it plays, and the background stays steady meanwhile.
  ASSERT_TRUE(chooseAt("Control", 0));  // Sim1
  menu(XK_k, XK_t);                     // "New Animation: &Tranlation"
  const TWindow make = dialog("New Key Frame");
  const auto finish = control("Finish pose", "combo box");
  ASSERT_TRUE(finish);
  desktop->click(finish->rect.centreX(), finish->rect.centreY());
  waitUntil([&] { return popupOpen(); }, 5);
  desktop->tap(XK_Escape);
  waitUntil([&] { return !popupOpen(); }, 5);
  desktop->tap(XK_End);  // "Wave"
  dialogShot(make, "new-key-frame");
  ASSERT_TRUE(clickButtonIn(make, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(make));
  menu(XK_k, XK_k);  // "Add &Keyframe" at the offered time
  const TWindow add = dialog("Add Key Frame");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(add));
  // The keys at 0, 14, 15 and 29: the one at 14 chosen and moved to 7.
  // Saved as keys, the file says so.
  ASSERT_TRUE(turnTo(kCharacter));
  ASSERT_TRUE(chooseAt("Key time", 1));
  menu(XK_k, XK_m);  // "&Move Keyframe"
  typeInto(dialog("Move key frame to..."), "7");
  screenshot(screen(), "key-moved");
  const std::string keys = folder + "/mine.kfd";
  menu(XK_k, XK_a);  // "Save Keyframe Animation &As"
  answerFile(dialog("Save As"), keys);
  ASSERT_TRUE(waitUntil([&] { return readFile(keys).find("\nTime 29 ") != std::string::npos; }))
      << readFile(keys);
  const std::string keyText = readFile(keys);
  EXPECT_EQ(keyText.rfind("KeyFrame 4 ", 0), 0u) << keyText.substr(0, 40);
  for (const char* time : {"\nTime 0 ", "\nTime 7 ", "\nTime 15 ", "\nTime 29 "}) {
    EXPECT_NE(keyText.find(time), std::string::npos) << time;
  }
  EXPECT_EQ(keyText.find("\nTime 14 "), std::string::npos);
  const auto plays = [&] {
    const TImage a = viewImage();
    return waitUntil([&] { return differentPixels(viewImage(), a) > 20; }, 3);
  };
  EXPECT_TRUE(plays()) << "the animation does not play";
  const TImage ground = corner();
  int flashes = 0;
  for (int look = 0; look < 30; ++look) {
    flashes += differentPixels(corner(), ground) > 0;
    waitUntil([] { return false; }, 0.1);
  }
  EXPECT_EQ(flashes, 0) << "the background changes while the animation plays";
  screenshot(screen(), "keyframes-playing");

  // Converted and saved into the game folder, then loaded back from the animation list.
  menu(XK_k, XK_c);  // "Convert to &CFP"
  const std::string skill = folder + "/GameData/Animation/Adult/a2o-mine.cmx";
  menu(XK_a, XK_a);  // "Save CFP Animation &As"
  answerFile(dialog("Save As"), skill);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(skill); })) << skill;
  menu(XK_f, XK_o);  // "&Options", then "&Reload file lists"
  desktop->tap(XK_r);
  waitForMenuBar();
  menu(XK_a, XK_l);  // "&Load CFP Animation"
  const TWindow animations = dialog("Select required animation");
  std::optional<TAccessible> mine;
  waitUntil([&] {
    for (const TAccessible& a : bus->objects(kProgram)) {
      if (a.name.find("a2o-mine") != std::string::npos && a.onScreen() && a.rect.height < 60)
        mine = a;
    }
    return mine.has_value();
  });
  ASSERT_TRUE(mine) << "the saved animation is not listed; see "
                    << screenshot(desktop->rect(animations), "animation-list");
  desktop->click(mine->rect.centreX(), mine->rect.centreY());
  dialogShot(animations, "animation-list");
  ASSERT_TRUE(clickButtonIn(animations, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(animations));
  // Asked about the converted animation first: No, it is in the game folder already.
  if (const auto ask = desktop->waitForTitle("Sim1", 5)) {
    desktop->activate(*ask);
    desktop->tap(XK_n, {XK_Alt_L});
    desktop->waitUntilGone(*ask);
  }
  EXPECT_TRUE(plays()) << "the loaded animation does not play";

  // A sequence that loops it for Sim1: Sim1 moves, Sim2 does not.
  ASSERT_TRUE(turnTo(kSequencing));
  ASSERT_TRUE(clickOn("Sim1", "radio button"));
  ASSERT_TRUE(clickOn("+Child", "push button"));
  ASSERT_TRUE(keyOn("Change node type", XK_End));   // "Random select"
  ASSERT_TRUE(keyOn("Change node type", XK_Home));  // "Loop*n"
  ASSERT_TRUE(clickOn("+Child", "push button"));
  ASSERT_TRUE(keyOn("Change node type", XK_Down));  // "Action"
  const auto actionList = control("Sim1 Action", "combo box");
  ASSERT_TRUE(actionList);
  std::string listed;
  {
    ASSERT_TRUE(clickOn("Sim1 Action", "combo box"));
    const std::vector<TAccessible> items = settledItems("Sim1 Action");
    std::optional<TAccessible> item;
    for (const TAccessible& a : items) {
      listed += " " + a.name;
      if (a.name.find("a2o-mine") != std::string::npos) item = a;
    }
    ASSERT_TRUE(item) << "no a2o-mine among" << listed;
    desktop->click(item->rect.centreX(), item->rect.centreY());
    waitUntil([&] { return openItems("Sim1 Action").empty(); }, 5);
  }
  screenshot(screen(), "sequence-built");
  desktop->tap(XK_Tab);  // "Run"
  desktop->tap(XK_space);
  ASSERT_TRUE(desktop->waitForTitle("Running animation sequence")) << desktop->title(window);
  const auto [leftChange, rightChange] = halvesChange(1.5);
  const int sim1Change = sim1Left ? leftChange : rightChange;
  const int sim2Change = sim1Left ? rightChange : leftChange;
  EXPECT_GT(sim1Change, 3) << "Sim1 does not move";
  EXPECT_EQ(sim2Change, 0) << "Sim2 moves";
  screenshot(screen(), "sequence-running");

  // Three frames captured while it runs: the first three numbered pictures show the figures.
  const fs::path shots = fs::path(folder) / "shots";
  fs::create_directories(shots);
  menu(XK_f, XK_c);  // "Screen &Capture", then "&Full size..."
  desktop->tap(XK_f);
  answerFile(dialog("Save As"), (shots / "shot.bmp").string());
  typeInto(dialog("How many seconds of animation do you want?"), "1");
  for (int n = 0; n < 3; ++n) {
    const fs::path picture = shots / ("shot000" + std::to_string(n) + ".bmp");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(picture) && fs::file_size(picture) > 54; }))
        << picture;
  }
  desktop->activate(window);
  const auto halted = [&] { return desktop->title(window).rfind(kTitle, 0) == 0; };
  for (int attempt = 0; attempt < 3 && !halted(); ++attempt) {
    if (popupOpen()) desktop->tap(XK_Escape);
    // The buttons below the node's lists move as the lists show and hide: "Halt" is taken
    // where two looks a second apart agree it is.
    const auto halt = settledPlaceOf("Halt", "push button");
    ASSERT_TRUE(halt) << "no Halt button; see " << screenshot(screen(), "no-halt");
    desktop->click(halt->rect.centreX(), halt->rect.centreY());
    waitUntil(halted, 10);
  }
  ASSERT_TRUE(halted()) << desktop->title(window);

  // The figure exported as OBJ, with its bones beside it.
  menu(XK_i, XK_e);  // "&Export OBJ"
  answerFile(dialog("Save As"), folder + "/sim1.obj");
  EXPECT_TRUE(waitUntil([&] { return fs::exists(folder + "/sim1.obj"); }));
  EXPECT_TRUE(waitUntil([&] { return fs::exists(folder + "/sim1.rev"); }));
  EXPECT_NE(readFile(folder + "/sim1.obj").find("\nv "), std::string::npos);

  // Closed through the window manager; every question answered No.
  const TRect closedAt = desktop->rect(window);
  closeAnsweringNo("close");
  const std::optional<TLightRecord> camera = lightRecord(0);
  ASSERT_TRUE(camera) << readFile(workspaceFile());

  // Started again: the window where it was, "Two - facing" with Sim2 a boy, the library
  // "Mine" active and the camera as it was: the view shows what it showed.
  startAgain();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  const TRect restoredAt = desktop->rect(window);
  EXPECT_EQ(restoredAt.width, closedAt.width) << restoredAt << " against " << closedAt;
  EXPECT_EQ(restoredAt.height, closedAt.height) << restoredAt << " against " << closedAt;
  EXPECT_EQ(closedAt, startedAt) << "the window moved during the session";
  const std::string state = readFile(stateFile());
  EXPECT_NE(state.find("<control>\n0 4 "), std::string::npos) << state;
  EXPECT_NE(state.find("\n1 1 2 1 "), std::string::npos) << state;  // Sim2 a boy
  ASSERT_TRUE(turnTo(kCharacter));
  // Two figures stand apart in the view: two runs of lit columns.
  EXPECT_GE(steadyView().inkSpans(8).size(), 2u)
      << "one figure shows; see " << screenshot(screen(), "restarted");
  screenshot(screen(), "restarted");
  // The camera as it was: closed again, the program writes the same camera record.
  closeAnsweringNo("second-close");
  const std::optional<TLightRecord> again = lightRecord(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->direction, camera->direction);
  EXPECT_EQ(again->elevation, camera->elevation);
  EXPECT_EQ(again->distance, camera->distance);
  EXPECT_EQ(again->height, camera->height);
}

}  // namespace
}  // namespace gui
