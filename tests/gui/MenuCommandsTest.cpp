// The menu bar of Tavorin's main window as a user meets it: every item's enabled state and
// mark against its rule, read from the screen, in a fresh program and after commands change
// what the rules look at; every command that opens a dialog opens it and is cancelled; the
// commands that need nothing else run; and a numbered screen capture of a playing animation.
#include <X11/keysym.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Accessibility.h"
#include "TavorinSession.h"
#include "shell/CommandRules.h"
#include "shell/CommandTable.h"

namespace fs = std::filesystem;

namespace gui {
namespace {

// The menu bar's popups as the table gives them: each top-level menu's entries (items and
// submenus), and each submenu's items.
struct TMenu {
  std::string title;
  std::vector<const TMenuEntry*> entries;  // items, or popups (with their items in submenus)
  std::vector<TMenu> submenus;             // in the order of their popup entries
};

std::vector<TMenu> menuTree() {
  std::vector<TMenu> top;
  std::vector<TMenu*> open;
  for (const TMenuEntry& e : menuBarEntries()) {
    if (e.kind == TMenuKind::kPopup) {
      if (open.empty()) {
        top.push_back({e.text, {}, {}});
        open.push_back(&top.back());
      } else {
        open.back()->entries.push_back(&e);
        open.back()->submenus.push_back({e.text, {}, {}});
        open.push_back(&open.back()->submenus.back());
      }
    } else if (e.kind == TMenuKind::kEnd) {
      open.pop_back();
    } else {
      open.back()->entries.push_back(&e);
    }
  }
  return top;
}

// Menu and item places: {menu, item} or {menu, item, submenu item}.
using TPlace = std::vector<int>;

// The commands whose enabled state the walk checks: the shell's own, and the Static and
// KeyFrame menus that the pose library and keyframe commands route.
bool ruled(int id) {
  return commandBuilt(id) || (id >= 10014 && id <= 10028) || id == 10055;
}

// Menus are opened and their items chosen, dialogs found and file dialogs answered with the
// session's own helpers (TavorinSession.h).
class MenuCommands : public TTavorinTest {
 protected:
  void TearDown() override {
    if (HasFailure() && desktop) screenshot({0, 0, screenWidth, screenHeight}, "at-failure");
    TTavorinTest::TearDown();
  }

  // Text drawn in the theme's normal colour: an enabled item. Disabled items are grey.
  bool enabledLine(const TRect& line) {
    return desktop->grab(line).count([](int r, int g, int b) { return r + g + b < 300; }) > 4;
  }
  // A radio or check indicator left of the item's text, filled.
  bool markedLine(const TRect& line) {
    const TRect centre{line.x + 4, line.centreY() - 2, 6, 5};
    return desktop->grab(centre).count([](int r, int g, int b) { return r + g + b < 300; }) > 3;
  }

  // Opens the menu, checks its items against the rules, then each of its submenus.
  void checkMenu(const TMenu& menu, const TPlace& at, const TCommandState& state,
                 const std::string& when) {
    const std::optional<TRect> place = openAt(at);
    ASSERT_TRUE(place) << menu.title << " " << when;
    const std::vector<TRect> lines = menuItems(*place);
    ASSERT_EQ(lines.size(), menu.entries.size()) << menu.title << " " << when;
    std::vector<int> submenus;
    for (size_t i = 0; i < menu.entries.size(); ++i) {
      const TMenuEntry& e = *menu.entries[i];
      if (e.kind == TMenuKind::kPopup) {
        submenus.push_back(static_cast<int>(i));
        continue;
      }
      const TCommandUi ui = commandUi(e.id, state);
      const bool enabled = enabledLine(lines[i]);
      // Commands not built yet, and the Tools menu with rules of its own: only their rule's
      // disabled state is checked.
      if (ruled(e.id)) {
        EXPECT_EQ(enabled, ui.enabled) << e.text << " " << when;
      } else if (!ui.enabled) {
        EXPECT_FALSE(enabled) << e.text << " " << when;
      }
      if (ui.mark != TCommandMark::kNone) {
        EXPECT_EQ(markedLine(lines[i]), ui.mark == TCommandMark::kChecked) << e.text << " " << when;
      }
    }
    closeMenus();
    for (size_t s = 0; s < submenus.size(); ++s) {
      TPlace inner = at;
      inner.push_back(submenus[s]);
      checkMenu(menu.submenus[s], inner, state, when);
      if (HasFatalFailure()) return;
    }
  }

  // Opens every menu with a click and checks it.
  void checkMenuBar(const TCommandState& state, const std::string& when) {
    const std::vector<TMenu> tree = menuTree();
    for (size_t m = 0; m < tree.size(); ++m) {
      checkMenu(tree[m], {static_cast<int>(m)}, state, when);
      if (HasFatalFailure()) return;
    }
  }

  // Chooses the command, waits for its dialog and cancels it with Escape.
  void opensAndCancels(const TPlace& place, const std::string& title) {
    choose(place);
    const std::optional<TWindow> dialog = dialogTitled(title);
    ASSERT_TRUE(dialog) << "no \"" << title << "\"";
    desktop->activate(*dialog);
    desktop->grabSettled(*dialog);
    screenshot(desktop->rect(*dialog), title);
    // The file dialogs are closed with the close box (Escape may first end the name field's
    // completion); the program's own dialogs with Escape.
    if (title == "Open" || title == "Save As") {
      desktop->requestClose(*dialog);
    } else {
      desktop->tap(XK_Escape);
    }
    EXPECT_TRUE(desktop->waitUntilGone(*dialog)) << title << " stayed";
    // The window system gives the main window back its focus a moment later.
    waitUntil([&] { return false; }, 0.5);
    desktop->grabSettled(window);
    EXPECT_TRUE(program->running());
    desktop->activate(window);
  }

  // Types the text into the dialog of that title (over what it holds) and takes it.
  void typeIntoDialog(const std::string& title, const std::string& text) {
    const std::optional<TWindow> dialog = dialogTitled(title);
    ASSERT_TRUE(dialog) << "no \"" << title << "\"";
    ASSERT_TRUE(desktop->activate(*dialog));
    desktop->grabSettled(*dialog);
    screenshot(desktop->rect(*dialog), title);
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(text);
    desktop->tap(XK_Return);
    ASSERT_TRUE(desktop->waitUntilGone(*dialog)) << title << " stays open";
    desktop->activate(window);
  }

  // The message box whose caption begins with the text; answered with the key.
  void answerBox(const std::string& captionStart, TKeySym key,
                 std::initializer_list<TKeySym> modifiers = {}) {
    std::optional<TWindow> box;
    waitUntil([&] {
      for (TWindow w : desktop->windows()) {
        if (desktop->title(w).rfind(captionStart, 0) == 0 && !seenDialogs.count(w)) box = w;
      }
      return box.has_value();
    });
    ASSERT_TRUE(box) << "no box \"" << captionStart << "...\"";
    seenDialogs.insert(*box);
    ASSERT_TRUE(desktop->activate(*box));
    desktop->grabSettled(*box);
    screenshot(desktop->rect(*box), "box-" + desktop->title(*box));
    desktop->tap(key, modifiers);
    ASSERT_TRUE(desktop->waitUntilGone(*box)) << "the box stays open";
    desktop->activate(window);
  }

  // Checks the top-level menus at those places only.
  void checkMenus(std::initializer_list<int> menus, const TCommandState& state,
                  const std::string& when) {
    const std::vector<TMenu> tree = menuTree();
    for (int m : menus) {
      checkMenu(tree[static_cast<size_t>(m)], {m}, state, when);
      if (HasFatalFailure()) return;
    }
  }

  // A skill of four frames beside the program, made by the command-line tool from the demo
  // game's wave.
  std::string fourFrameSkill() {
    const fs::path out = fs::path(folder) / "four.cmx";
    const std::string command = std::string(TAVORIN_BIN_DIR) + "/tavorin-cli cfp-save '" + folder +
                                "/GameData/Animation/Adult/a2o-wave.cmx' --skeleton '" + folder +
                                "/GameData/adult-skeleton.cmx' --out '" + out.string() +
                                "' --trim 0 99 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out.string();
  }
};

// Places of the commands used below (menu, item[, submenu item]), by their labels.
const TPlace kHalf = menuPlace({"File", "Speed", "Half"});
const TPlace kSingleStep = menuPlace({"File", "Speed", "Single step"});
const TPlace kShowStats = menuPlace({"File", "Options", "Show Stats"});
const TPlace kCaptureHalfSize = menuPlace({"File", "Screen Capture", "Half size..."});
const TPlace kNewLibrary = menuPlace({"Static", "New Pose Library"});
const TPlace kLoadLibrary = menuPlace({"Static", "Load Pose Library"});
const TPlace kSaveLibrary = menuPlace({"Static", "Save Pose Library"});
const TPlace kRenameLibrary = menuPlace({"Static", "Rename Pose Library"});
const TPlace kNewTranslation = menuPlace({"KeyFrame", "New Animation: Tranlation"});
const TPlace kLoadFromFile = menuPlace({"Animation", "Load Animation from File"});

TEST_F(MenuCommands, EveryItemFollowsItsRule) {
  TCommandState state;
  state.view = true;
  checkMenuBar(state, "in a fresh program");
  if (HasFatalFailure()) return;

  // Half: its radio mark alone; Step stays off. Single step: Step on.
  choose(kHalf);
  state.speed = 3;
  checkMenuBar(state, "at Half");
  choose(kSingleStep);
  state.speed = 5;
  checkMenuBar(state, "at Single step");
  // Enter is Normal.
  desktop->tap(XK_Return);
  state.speed = 0;
  // Statistics shown: checked, and the title shows the frame rate.
  choose(kShowStats);
  state.statistics = true;
  EXPECT_TRUE(desktop->waitForWindow([](const std::string& t) {
    return t.find(" fps ") != std::string::npos;
  })) << "no frame rate in the title";

  // A CFP animation loaded from a file: Save and Save As on, Trim still off.
  choose(kLoadFromFile);
  chooseInFileDialog("Open", folder + "/GameData/Animation/Adult/a2o-wave.cmx");
  state.animationKind = 2;
  checkMenuBar(state, "with a CFP animation");
  if (HasFatalFailure()) return;
  opensAndCancels(menuPlace({"Animation", "Save CFP Animation As"}), "Save As");
}

// Each MDL export asks its questions (more skins for the heads, DLL animation for the static
// exports), answered No, then for the file, which is cancelled.
TEST_F(MenuCommands, ExportMdlAsksItsQuestionsThenForAFile) {
  const std::vector<std::vector<std::string>> asked = {
      {"DLL animation", "Save As"},                      // Static Figure
      {"Save As"},                                       // Animated Figure
      {"Additional skins", "DLL animation", "Save As"},  // Static Head
      {"Additional skins", "Save As"},                   // Animated Head
      {"DLL animation", "Save As"},                      // Static Figure - Exclude Head
      {"Save As"},                                       // Animated Figure - Exclude Head
  };
  for (size_t item = 0; item < asked.size(); ++item) {
    TPlace place = menuPlace({"Import/Export", "Export MDL"});
    place.push_back(static_cast<int>(item));
    choose(place);
    if (HasFatalFailure()) return;
    std::vector<std::string> titles;
    while (titles.empty() || titles.back() != "Save As") {
      std::optional<TWindow> next;
      waitUntil([&] {
        for (TWindow w : desktop->windows()) {
          const std::string t = desktop->title(w);
          if (!seenDialogs.count(w) &&
              (t == "Additional skins" || t == "DLL animation" || t == "Save As"))
            next = w;
        }
        return next.has_value();
      });
      ASSERT_TRUE(next) << "item " << item << " after " << titles.size() << " windows";
      seenDialogs.insert(*next);
      titles.push_back(desktop->title(*next));
      ASSERT_TRUE(desktop->activate(*next));
      desktop->grabSettled(*next);
      screenshot(desktop->rect(*next), "mdl-" + std::to_string(item) + "-" + titles.back());
      // A loaded machine may lose the first answer: given again while the window stays.
      bool gone = false;
      for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        if (titles.back() == "Save As") {
          // The name field's completion list, when it shows, takes the close request: Escape
          // closes the list, and then the dialog.
          if (attempt > 0) desktop->tap(XK_Escape);
          desktop->requestClose(*next);
        } else {
          desktop->activate(*next);
          desktop->tap(XK_n, {XK_Alt_L});
        }
        gone = desktop->waitUntilGone(*next, kTimeout / 3);
      }
      ASSERT_TRUE(gone) << titles.back() << " stays";
    }
    EXPECT_EQ(titles, asked[item]) << "item " << item;
    desktop->activate(window);
  }
  EXPECT_TRUE(program->running());
}

TEST_F(MenuCommands, DialogsOpenAndCancelAndPlainCommandsRun) {
  const struct {
    TPlace place;
    const char* title;
  } dialogs[] = {
      {menuPlace({"File", "About"}), "Tavorin"},
      {menuPlace({"File", "Options", "Show directory list"}), "Directory list"},
      {menuPlace({"File", "Options", "Advanced graphics options"}), "Advanced graphics options"},
      {menuPlace({"File", "Options", "Add file search path"}), "Open"},
      {menuPlace({"File", "Screen Capture", "Full size..."}), "Save As"},
      {menuPlace({"File", "Screen Capture", "Half size..."}), "Save As"},
      {menuPlace({"Animation", "Load CFP Animation"}), "Select required animation"},
      {menuPlace({"Animation", "Load Animation from File"}), "Open"},
      {menuPlace({"Props/Hands", "Change Left Hand"}), "Add Mesh"},
      {menuPlace({"Props/Hands", "Change Right Hand"}), "Add Mesh"},
      {menuPlace({"Props/Hands", "Add Props"}), "Add Mesh"},
      {menuPlace({"Import/Export", "Export OBJ"}), "Save As"},
      {menuPlace({"Import/Export", "Import OBJ"}), "Open"},
      {menuPlace({"Import/Export", "Export Head SKN"}), "Save As"},
      {menuPlace({"Import/Export", "Export Body SKN"}), "Save As"},
      {menuPlace({"Import/Export", "Export Left-hand SKN"}), "Save As"},
      {menuPlace({"Import/Export", "Export Right-hand SKN"}), "Save As"},
      {menuPlace({"Import/Export", "Export Prop SKN"}), "Save As"},
      {menuPlace({"Help", "About"}), "Tavorin"},
      {menuPlace({"Help", "Diagnostics"}), "Save As"},
  };
  for (const auto& d : dialogs) {
    opensAndCancels(d.place, d.title);
    if (HasFatalFailure()) return;
  }
  // The diagnostics dialog itself, cancelled, leaves no file.
  choose(menuPlace({"Help", "Diagnostics"}));
  const std::string report = folder + "/report.txt";
  chooseInFileDialog("Save As", report);
  const std::optional<TWindow> diagnostics = dialogTitled("Diagnostics");
  ASSERT_TRUE(diagnostics);
  desktop->grabSettled(*diagnostics);
  screenshot(desktop->rect(*diagnostics), "diagnostics");
  desktop->activate(*diagnostics);
  desktop->tap(XK_Escape);
  EXPECT_TRUE(desktop->waitUntilGone(*diagnostics));
  EXPECT_FALSE(fs::exists(report));
  desktop->activate(window);

  // Commands that need nothing else: each runs and the program goes on.
  const TPlace plain[] = {
      menuPlace({"File", "Options", "Show Blend"}),
      menuPlace({"File", "Options", "Show directories in droplist"}),
      menuPlace({"File", "Options", "Use old slider order"}),
      menuPlace({"File", "Options", "Delete all paths"}),
      menuPlace({"File", "Options", "Reload file lists"}),
      menuPlace({"File", "Options", "Reset Camera/Light Defaults"}),
      menuPlace({"File", "Options", "Reset world offset"}),
      menuPlace({"Props/Hands", "Clear Props"}),
  };
  for (const TPlace& p : plain) {
    choose(p);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(program->running());
  }
  desktop->tap(XK_F2);
  // The figure is drawn again after the file lists were reloaded.
  EXPECT_TRUE(waitUntil([&] { return litPixels() > 200; }, kStartTimeout)) << "no figure drawn";
  EXPECT_TRUE(program->running());
}

TEST_F(MenuCommands, StaticAndKeyFrameDialogsOpenAndCancel) {
  const struct {
    TPlace place;
    const char* title;
  } dialogs[] = {
      {menuPlace({"Static", "Save Pose Library"}), "Save As"},  // the library has no file yet
      {menuPlace({"Static", "Save As Pose Library"}), "Save As"},
      {menuPlace({"Static", "Rename Pose Library"}), "Rename Library"},
      {menuPlace({"Static", "Select Pose"}), "Access Pose Library"},
      {menuPlace({"Static", "Save Pose To Library"}), "Access Pose Library"},
      {menuPlace({"KeyFrame", "Load Keyframe Animation"}), "Open"},
      {menuPlace({"KeyFrame", "New Animation: Bounce"}), "New Key Frame"},
      {menuPlace({"KeyFrame", "New Animation: Tranlation"}), "New Key Frame"},
      {menuPlace({"Static", "Load Pose Library"}), "Open"},  // last: it makes a free slot active
  };
  for (const auto& d : dialogs) {
    opensAndCancels(d.place, d.title);
    if (HasFatalFailure()) return;
  }
}

// A keyframe animation made with the menu: its commands enable and open their dialogs; a load
// of the Animation menu then asks about it first (No loads, Yes with the save cancelled keeps
// it, Yes with a file saves it and loads).
TEST_F(MenuCommands, AKeyframeAnimationEnablesItsCommandsAndIsAskedAboutBeforeALoad) {
  const auto makeKeyframes = [&] {
    choose(kNewTranslation);
    answerBox("New Key Frame", XK_Return);
  };
  makeKeyframes();
  if (HasFatalFailure()) return;
  TCommandState state;
  state.view = true;
  state.animationKind = 1;
  checkMenuBar(state, "with a keyframe animation");
  if (HasFatalFailure()) return;
  const struct {
    TPlace place;
    const char* title;
  } dialogs[] = {
      {menuPlace({"KeyFrame", "Add Keyframe"}), "Add Key Frame"},
      {menuPlace({"KeyFrame", "Move Keyframe"}), "Move key frame to..."},  // ("Input value")
      {menuPlace({"KeyFrame", "Scale Animation"}),
       "Scale animation time to..."},                                   // ("Input value")
      {menuPlace({"KeyFrame", "Save Keyframe Animation"}), "Save As"},  // no file yet
      {menuPlace({"KeyFrame", "Save Keyframe Animation As"}), "Save As"},
  };
  for (const auto& d : dialogs) {
    opensAndCancels(d.place, d.title);
    if (HasFatalFailure()) return;
  }
  const std::string wave = folder + "/GameData/Animation/Adult/a2o-wave.cmx";

  // No: the skill replaces the keys.
  choose(kLoadFromFile);
  chooseInFileDialog("Open", wave);
  answerBox("Sim", XK_n, {XK_Alt_L});
  if (HasFatalFailure()) return;
  state.animationKind = 2;
  checkMenus({menuPlace({"KeyFrame"})[0], menuPlace({"Animation"})[0]}, state, "after No");
  if (HasFatalFailure()) return;

  // Yes, and the save dialog cancelled: the keys stay.
  makeKeyframes();
  choose(kLoadFromFile);
  chooseInFileDialog("Open", wave);
  answerBox("Sim", XK_Return);
  const std::optional<TWindow> save = dialogTitled("Save As");
  ASSERT_TRUE(save) << "Yes asks for no file";
  desktop->requestClose(*save);
  ASSERT_TRUE(desktop->waitUntilGone(*save));
  desktop->activate(window);
  state.animationKind = 1;
  checkMenus({menuPlace({"KeyFrame"})[0], menuPlace({"Animation"})[0]}, state,
             "after a cancelled save");
  if (HasFatalFailure()) return;

  // Yes with a file: the keys are saved there, then the skill is loaded.
  const std::string kept = folder + "/kept.kfd";
  choose(kLoadFromFile);
  chooseInFileDialog("Open", wave);
  answerBox("Sim", XK_Return);
  chooseInFileDialog("Save As", kept);
  EXPECT_TRUE(waitUntil([&] { return fs::exists(kept) && fs::file_size(kept) > 0; }));
  state.animationKind = 2;
  checkMenus({menuPlace({"KeyFrame"})[0], menuPlace({"Animation"})[0]}, state, "after Yes");
  if (HasFatalFailure()) return;

  // Keys converted to CFP: the Animation menu's saves, not the keys' commands.
  makeKeyframes();
  choose(menuPlace({"KeyFrame", "Convert to CFP"}));
  checkMenus({menuPlace({"KeyFrame"})[0], menuPlace({"Animation"})[0]}, state,
             "after Convert to CFP");
}

// A pose library made, saved and loaded with the Static menu: Save then writes its file without
// a dialog, a loaded library whose name is taken is renamed, and "Choose Pose Library"'s rule
// sees a library beside the first.
TEST_F(MenuCommands, ALoadedLibraryNamesTheTitleAndIsSavedToItsFile) {
  choose(kNewLibrary);
  typeIntoDialog("Name new Library", "Mine");
  ASSERT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Mine")) << desktop->title(window);
  const std::string library = folder + "/mine.psl";
  choose(kSaveLibrary);
  chooseInFileDialog("Save As", library);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(library); })) << "no library file";
  // Saved again: to its own file, without a dialog.
  fs::remove(library);
  choose(kSaveLibrary);
  EXPECT_TRUE(waitUntil([&] { return fs::exists(library); })) << "not saved to its file";
  EXPECT_FALSE(desktop->waitForTitle("Save As", 1)) << "Save asked for a file";

  // Loaded into another slot: "Mine" is taken, so the name is asked for.
  choose(kLoadLibrary);
  chooseInFileDialog("Open", library);
  typeIntoDialog("Rename Library", "Again");
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Again")) << desktop->title(window);
  TCommandState state;
  state.view = true;
  state.otherLibraryPoses = true;
  checkMenuBar(state, "with a library loaded");
  if (HasFatalFailure()) return;

  // Renamed to the other library's name: refused, and asked again.
  choose(kRenameLibrary);
  typeIntoDialog("Rename Library", "mine");
  answerBox("mine", XK_Return);
  typeIntoDialog("Rename Library", "Third");
  EXPECT_TRUE(desktop->waitForTitle(std::string(kTitle) + "Third")) << desktop->title(window);
}

// A sequence loaded on the Sequencing tab: a capture asks how many seconds to take, and a run
// that waits enables Step, which releases the Wait node selected in the tree.
class SequenceLoaded : public MenuCommands {
 protected:
  void SetUp() override {
    // A screen tall enough for the whole panel: its buttons show without scrolling.
    screenHeight = 1400;
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    bus = std::make_unique<TAccessibilityBus>(desktop->displayName());
    if (!bus->ok()) GTEST_SKIP() << bus->error();
    extraEnvironment = bus->environment();
    openAsTallAsTheScreen();
    startTavorin();
  }

  bool clickOn(const std::string& name, const std::string& role) {
    std::optional<TAccessible> found;
    waitUntil([&] {
      for (const TAccessible& a : bus->objects("tavorin")) {
        if (a.name == name && a.role == role && a.onScreen()) found = a;
      }
      return found.has_value();
    });
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    return true;
  }

  // The rows of text the tree of the Sequencing tab shows, right of its lines and buttons.
  std::vector<TRect> treeRows() {
    const std::optional<TAccessible> tree = bus->find("tavorin", "Sequence");
    if (!tree) return {};
    const TRect texts{tree->rect.x + 24, tree->rect.y + 2, tree->rect.width - 28,
                      tree->rect.height - 4};
    std::vector<TRect> rows = desktop->grab(texts).inkLines(2);
    for (TRect& r : rows) r.x += texts.x, r.y += texts.y;
    return rows;
  }

  std::unique_ptr<TAccessibilityBus> bus;
};

TEST_F(SequenceLoaded, ACaptureAsksForSecondsAndStepReleasesTheSelectedWait) {
  // A walk, then a Wait, under the root of the Sim1 sequence.
  const std::string sequence = folder + "/walk.sps";
  std::ofstream(sequence) << "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 5 1 0 3 0 0\nN 4 1 3 2 0 0\n"
                             "A a2o-walk\n|End\n|Start\nN 0 0 0 1 0 0\n|End\n|Start\n"
                             "N 0 0 0 1 0 0\n|End\nSelected 0\n";
  // The tab strip shows its first tabs: the first one clicked, then the arrow keys move on.
  ASSERT_TRUE(clickOn("Lights/Camera", "page tab"));
  desktop->tap(XK_Right);
  desktop->tap(XK_Right);
  ASSERT_TRUE(clickOn("Load", "push button")) << "no Sequencing tab";
  chooseInFileDialog("Open", sequence);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return treeRows().size() == 2; }))
      << "the tree shows " << treeRows().size() << " rows";
  screenshot(desktop->rect(window), "sequence-loaded");

  // A capture of a held sequence runs as long as the user says: one second, 30 pictures.
  choose(kCaptureHalfSize);
  const fs::path shots = fs::path(folder) / "shots";
  fs::create_directories(shots);
  chooseInFileDialog("Save As", (shots / "seq.bmp").string());
  typeIntoDialog("How many seconds of animation do you want?", "1");
  if (HasFatalFailure()) return;
  for (int n = 0; n < 30; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "seq%04d.bmp", n);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(shots / name); })) << name;
  }
  waitUntil([&] { return false; }, 1);
  EXPECT_FALSE(fs::exists(shots / "seq0030.bmp"));
  EXPECT_FALSE(fs::exists(shots / "seq.bmp"));

  // Run: the walk plays, then the run waits; Step is enabled then.
  desktop->activate(window);
  ASSERT_TRUE(clickOn("Run", "push button"));
  ASSERT_TRUE(desktop->waitForTitle("Press space bar to continue")) << desktop->title(window);
  screenshot(desktop->rect(window), "waiting");
  TCommandState state;
  state.view = true;
  state.sequenceWaits = true;
  checkMenus({0}, state, "while a run waits");
  if (HasFatalFailure()) return;
  // Step with the walk selected releases nothing.
  const std::vector<TRect> rows = treeRows();
  ASSERT_EQ(rows.size(), 2u);
  desktop->click(rows[0].centreX(), rows[0].centreY());
  desktop->tap(XK_F5);
  EXPECT_FALSE(desktop->waitForTitle("Running animation sequence", 2));
  // With the Wait selected it goes on, plays the walk again and waits again.
  desktop->click(rows[1].centreX(), rows[1].centreY());
  desktop->tap(XK_F5);
  EXPECT_TRUE(desktop->waitForTitle("Running animation sequence")) << desktop->title(window);
  EXPECT_TRUE(desktop->waitForTitle("Press space bar to continue")) << desktop->title(window);
  ASSERT_TRUE(clickOn("Halt", "push button"));
  EXPECT_TRUE(desktop->waitForWindow([](const std::string& t) { return t.rfind(kTitle, 0) == 0; }));
}

TEST_F(MenuCommands, HelpOpensOurGuideInTheBrowser) {
  // Without the guide beside the program: the message.
  choose(menuPlace({"Help", "Help"}));
  const std::optional<TWindow> missing = dialogTitled("Help error");
  ASSERT_TRUE(missing) << "no \"Help file not found\"";
  desktop->activate(*missing);
  desktop->tap(XK_Return);
  EXPECT_TRUE(desktop->waitUntilGone(*missing));
}

// The build puts the guide beside the program; the user's browser (here a stand-in that notes
// what it was asked to open) gets the guide's own file.
class HelpGuide : public MenuCommands {
 protected:
  void SetUp() override {
    const fs::path tools =
        fs::temp_directory_path() / ("tavorin-browser-" + std::to_string(getpid()));
    fs::create_directories(tools);
    opened_ = (tools / "opened.txt").string();
    std::ofstream(tools / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << opened_ << "'\n";
    fs::permissions(tools / "xdg-open", fs::perms::owner_all);
    extraEnvironment.push_back("PATH=" + tools.string() + ":/usr/bin:/bin");
    extraEnvironment.push_back("BROWSER=" + (tools / "xdg-open").string());
    tools_ = tools;
    MenuCommands::SetUp();
  }
  void TearDown() override {
    MenuCommands::TearDown();
    std::error_code ec;
    fs::remove_all(tools_, ec);
  }
  fs::path tools_;
  std::string opened_;
};

TEST_F(HelpGuide, TheGuideOpens) {
  const fs::path built = fs::path(TAVORIN_BIN_DIR) / "Help" / "operations1.htm";
  ASSERT_TRUE(fs::exists(built)) << "the build puts no guide beside the program";
  fs::copy(built.parent_path(), fs::path(folder) / "Help", fs::copy_options::recursive);
  choose(menuPlace({"Help", "Help"}));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(opened_) && fs::file_size(opened_) > 0; }))
      << "the browser was not asked to open anything";
  std::ifstream in(opened_);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("Help/operations1.htm"), std::string::npos) << line;
  EXPECT_NE(line.find(folder), std::string::npos) << line;
  EXPECT_TRUE(program->running());
}

TEST_F(MenuCommands, AFullSizeCaptureOfAPlayingAnimationWritesNumberedPictures) {
  const std::string skill = fourFrameSkill();
  choose(kLoadFromFile);
  chooseInFileDialog("Open", skill);
  if (HasFatalFailure()) return;
  choose(menuPlace({"File", "Screen Capture", "Full size..."}));
  const fs::path shots = fs::path(folder) / "shots";
  fs::create_directories(shots);
  chooseInFileDialog("Save As", (shots / "walk12.bmp").string());
  for (int n = 0; n < 4; ++n) {
    const fs::path picture = shots / ("walk000" + std::to_string(n) + ".bmp");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(picture); })) << picture;
    std::ifstream in(picture, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    int lit = 0;
    for (size_t i = 54; i + 2 < bytes.size(); i += 3)
      lit += bytes[i] + bytes[i + 1] + bytes[i + 2] > 60;
    EXPECT_GT(lit, 200) << picture << " shows no figure";
  }
  waitUntil([&] { return false; }, 1);
  EXPECT_FALSE(fs::exists(shots / "walk0004.bmp"));
  EXPECT_FALSE(fs::exists(shots / "walk12.bmp"));
}

}  // namespace
}  // namespace gui
