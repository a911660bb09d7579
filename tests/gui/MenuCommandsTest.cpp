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

// The place of a top-level menu on the menu bar.
int menuAt(const std::string& title) {
  const std::vector<TMenu> tree = menuTree();
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].title == title) return static_cast<int>(i);
  }
  return -1;
}

// Menu and item places: {menu, item} or {menu, item, submenu item}.
using TPlace = std::vector<int>;

// Menus are opened and their items chosen, dialogs found and file dialogs answered with the
// session's own helpers (TavorinSession.h).
class MenuCommands : public TTavorinTest {
 protected:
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
      // Commands of menus other helpers route may not be built here: only their rule's
      // disabled state is checked.
      if (commandBuilt(e.id)) {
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

// Places of the commands used below (menu, item[, submenu item]).
const TPlace kHalf = {0, 1, 3}, kSingleStep = {0, 1, 5};
const TPlace kShowStats = {0, 3, 1};
const TPlace kLoadFromFile = {3, 1};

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
}

TEST_F(MenuCommands, DialogsOpenAndCancelAndPlainCommandsRun) {
  const struct {
    TPlace place;
    const char* title;
  } dialogs[] = {
      {{0, 0}, "Tavorin"},                       // About
      {{0, 3, 3}, "Directory list"},             // Show directory list
      {{0, 3, 5}, "Advanced graphics options"},  // Advanced graphics options
      {{0, 3, 6}, "Open"},                       // Add file search path
      {{0, 4, 0}, "Save As"},                    // Screen capture, full size
      {{0, 4, 1}, "Save As"},                    // half size
      {{3, 0}, "Select required animation"},     // Load CFP Animation
      {{3, 1}, "Open"},                          // Load Animation from File
      {{4, 0}, "Add Mesh"},                      // Change Left Hand
      {{4, 1}, "Add Mesh"},                      // Change Right Hand
      {{4, 3}, "Add Mesh"},                      // Add Props
      {{5, 0}, "Save As"},                       // Export OBJ
      {{5, 1}, "Open"},                          // Import OBJ
      {{5, 3}, "Save As"},                       // Export Head SKN
      {{5, 7}, "Save As"},                       // Export Prop SKN
      {{menuAt("&Help"), 0}, "Tavorin"},         // Help, About
      {{menuAt("&Help"), 2}, "Save As"},         // Diagnostics
  };
  for (const auto& d : dialogs) {
    opensAndCancels(d.place, d.title);
    if (HasFatalFailure()) return;
  }
  // The diagnostics dialog itself, cancelled, leaves no file.
  choose({menuAt("&Help"), 2});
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
      {0, 3, 0},   // Show Blend
      {0, 3, 2},   // Show directories in droplist
      {0, 3, 4},   // Use old slider order
      {0, 3, 8},   // Delete all paths
      {0, 3, 9},   // Reload file lists
      {0, 3, 10},  // Reset Camera/Light Defaults
      {0, 3, 11},  // Reset world offset
      {4, 2},      // Clear Props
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

TEST_F(MenuCommands, HelpOpensOurGuideInTheBrowser) {
  // Without the guide beside the program: the message.
  choose({menuAt("&Help"), 1});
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
  choose({menuAt("&Help"), 1});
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
  choose({0, 4, 0});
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
