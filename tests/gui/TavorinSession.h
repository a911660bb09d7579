// Tavorin started as a user starts it: from a fresh program folder holding the program and a
// copy of the demo game folder, on the test's own desktop, with its main window shown and the
// figure drawn. What later GUI tests of Tavorin start from.
#pragma once

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GuiHarness.h"
#include "shell/CommandTable.h"

namespace gui {

// A menu label as a user reads it: without the mnemonic's "&", the key name after the tab
// and trailing blanks.
inline std::string shownLabel(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, text.find('\t'))) {
    if (c != '&') shown += c;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// The place of a menu, submenu or item by the labels a user reads, from the menu bar down:
// {"File", "Speed", "Half"} is {0, 1, 3}. Empty when a label is not in the menu bar.
inline std::vector<int> menuPlace(std::initializer_list<std::string_view> labels) {
  std::vector<int> place;
  const std::span<const TMenuEntry> entries = menuBarEntries();
  size_t at = 0;  // the first entry of the menu being searched
  for (std::string_view label : labels) {
    int index = 0;
    bool found = false;
    for (size_t i = at; i < entries.size(); ++i) {
      const TMenuEntry& e = entries[i];
      if (e.kind == TMenuKind::kEnd) return {};  // the end of the menu searched
      if (shownLabel(e.text) == label) {
        place.push_back(index);
        at = i + 1;
        found = true;
        break;
      }
      ++index;
      if (e.kind == TMenuKind::kPopup) {
        // Skips the submenu up to its own end.
        int open = 1;
        while (open > 0 && ++i < entries.size()) {
          if (entries[i].kind == TMenuKind::kPopup) ++open;
          if (entries[i].kind == TMenuKind::kEnd) --open;
        }
      }
    }
    if (!found) return {};
  }
  return place;
}

// The camera or a light as the workspace file keeps it ("Light" lines of "<camera>").
struct TLightRecord {
  int colour = 0, direction = 0, elevation = 0, distance = 0, height = 0;
};

class TTavorinTest : public TGuiTest {
 protected:
  static constexpr const char* kTitle = "Tavorin v9.04: Library-";

  void SetUp() override {
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    startTavorin();
  }

  // Tavorin from a fresh program folder, shown with its figure and the keyboard focus.
  void startTavorin() {
    folder = makeProgramFolder("tavorin");
    ASSERT_TRUE(start("tavorin", folder).started());
    const auto shown = desktop->waitForWindow(
        [](const std::string& t) { return t.rfind(kTitle, 0) == 0; }, kStartTimeout);
    ASSERT_TRUE(shown) << "no main window";
    window = *shown;
    ASSERT_TRUE(waitUntil([&] { return view().width > 0; })) << "no 3D view";
    // The figure stands out of the black background once the game files are scanned.
    ASSERT_TRUE(waitUntil([&] { return litPixels() > 200; }, kStartTimeout)) << "no figure drawn";
    // The menu bar may be drawn a moment after the figure.
    waitForMenuBar();
    ASSERT_TRUE(desktop->activate(window)) << "the main window takes no keyboard focus";
  }

  // The 3D view: the OpenGL canvas, the main window's native subwindow.
  TRect view() {
    const std::vector<TWindow> kids = desktop->children(window);
    TRect best;
    for (TWindow w : kids) {
      const TRect r = desktop->rect(w);
      if (r.width * r.height > best.width * best.height) best = r;
    }
    return best;
  }

  // The view once the layout has come to rest: a splitter lays its panes out more than once
  // after a drag, so one reading may be a passing one.
  TRect settledView() {
    TRect last = view();
    int same = 0;
    waitUntil([&] {
      const TRect now = view();
      same = now == last ? same + 1 : 0;
      last = now;
      return same >= 15;
    });
    return last;
  }

  int litPixels() {
    return desktop->grab(view()).count([](int r, int g, int b) { return r + g + b > 60; });
  }

  // The titles of the menu bar, found as the words of the strip above the view.
  std::vector<TRect> menuTitles() {
    const TRect frame = desktop->rect(window);
    const TRect strip{frame.x, frame.y, frame.width, view().y - frame.y - 2};
    std::vector<TRect> words = desktop->grab(strip).inkSpans(8);
    for (TRect& w : words) w.x += strip.x, w.y += strip.y;
    return words;
  }

  // Clicks the menu bar's title and waits for its menu to be drawn; the menu's place.
  std::optional<TRect> openMenu(const TRect& title) {
    desktop->click(title.centreX(), title.centreY());
    std::optional<TRect> menu;
    waitUntil([&] {
      for (const TRect& p : desktop->popups()) {
        if (p.y >= title.y && p.height > 20) menu = p;
      }
      return menu.has_value();
    });
    if (menu) waitUntilDrawn(*menu);
    return menu;
  }

  // Opens the menu bar's menu by its place (0 "&File" to 7 "&Help", 6 "&Tools") with a click.
  std::optional<TRect> openMenuAt(size_t index) {
    const std::vector<TRect> titles = menuTitles();
    if (index >= titles.size()) return std::nullopt;
    return openMenu(titles[index]);
  }

  // Opens "&File" with a click; its items: "&About", "&Speed", "S&tep", "&Options", "Screen
  // &Capture", "Exit - &No save", "E&xit".
  void openFileMenu(std::vector<TRect>& items) {
    const std::optional<TRect> file = openAt(menuPlace({"File"}));
    ASSERT_TRUE(file) << "no File menu";
    items = menuItems(*file);
    ASSERT_EQ(items.size(), 7u);
  }

  // Waits until the menu shows its items and two looks at it agree.
  void waitUntilDrawn(const TRect& menu) {
    waitUntil([&] { return desktop->grabSettled(menu).width > 0 && !menuItems(menu).empty(); });
  }

  // The items of an open menu: its lines of text, from the top.
  std::vector<TRect> menuItems(const TRect& menu) {
    // Inside the menu's border.
    const TRect inside{menu.x + 3, menu.y + 3, menu.width - 6, menu.height - 6};
    std::vector<TRect> lines = desktop->grab(inside).inkLines(3);
    for (TRect& l : lines) l.x += inside.x, l.y += inside.y;
    return lines;
  }

  // Clicks the item of the open menu and waits for its submenu; the submenu's place.
  std::optional<TRect> openSubmenu(const TRect& menu, int item) {
    const std::vector<TRect> items = menuItems(menu);
    if (item >= static_cast<int>(items.size())) return std::nullopt;
    std::optional<TRect> submenu;
    // A loaded machine may miss the first click on the item: it is clicked again.
    for (int attempt = 0; attempt < 3 && !submenu; ++attempt) {
      desktop->click(items[item].centreX(), items[item].centreY());
      waitUntil(
          [&] {
            for (const TRect& p : desktop->popups()) {
              if (p.x >= menu.x + menu.width / 2 && p.height > 20) submenu = p;
            }
            return submenu.has_value();
          },
          kTimeout / 3);
    }
    if (submenu) waitUntilDrawn(*submenu);
    return submenu;
  }

  bool noMenuOpen() {
    return waitUntil([&] {
      for (const TRect& p : desktop->popups()) {
        if (p.height > 20) return false;
      }
      return true;
    });
  }

  void closeMenus() {
    for (int i = 0; i < 3 && !desktop->popups().empty(); ++i) {
      desktop->tap(XK_Escape);
      waitUntil([&] { return desktop->popups().empty(); }, 2);
    }
    ASSERT_TRUE(noMenuOpen());
  }

  // Waits until the main window has drawn its menu bar (after a dialog closed, what the
  // dialog covered may stay on the screen until the program has finished the command) and
  // has the keyboard focus.
  void waitForMenuBar() {
    size_t menus = 0;
    int depth = 0;
    for (const TMenuEntry& e : menuBarEntries()) {
      if (e.kind == TMenuKind::kPopup && depth++ == 0) ++menus;
      if (e.kind == TMenuKind::kEnd) --depth;
    }
    EXPECT_TRUE(waitUntil([&] { return menuTitles().size() == menus; })) << "no menu bar";
    desktop->activate(window);
  }

  // Opens the menu at the place ({menu} or {menu, submenu item}) with clicks.
  std::optional<TRect> openAt(const std::vector<int>& place) {
    if (place.empty()) return std::nullopt;
    waitForMenuBar();
    std::optional<TRect> menu = openMenuAt(static_cast<size_t>(place[0]));
    for (size_t level = 1; menu && level < place.size(); ++level) {
      menu = openSubmenu(*menu, place[level]);
    }
    return menu;
  }

  // Clicks the item at the place: {menu, item} or {menu, submenu item, item}.
  void choose(const std::vector<int>& place) {
    ASSERT_FALSE(place.empty()) << "a menu label not in the menu bar";
    std::optional<TRect> menu = openAt(std::vector<int>(place.begin(), place.end() - 1));
    if (!menu) {
      // A click that came while the window was taking the focus back: once more.
      closeMenus();
      menu = openAt(std::vector<int>(place.begin(), place.end() - 1));
    }
    if (!menu) screenshot({0, 0, 1024, 768}, "no-menu-" + std::to_string(place[0]));
    ASSERT_TRUE(menu) << "menu " << place[0] << " did not open";
    const std::vector<TRect> lines = menuItems(*menu);
    ASSERT_LT(place.back(), static_cast<int>(lines.size()));
    const TRect& line = lines[static_cast<size_t>(place.back())];
    desktop->click(line.centreX(), line.centreY());
    ASSERT_TRUE(noMenuOpen());
  }

  // A window of that title that was not there before the command (a dialog closed before
  // may linger in the window list for a moment).
  std::optional<TWindow> dialogTitled(const std::string& title) {
    std::optional<TWindow> found;
    waitUntil([&] {
      for (TWindow w : desktop->windows()) {
        if (desktop->title(w) == title && !seenDialogs.count(w)) found = w;
      }
      return found.has_value();
    });
    if (found) seenDialogs.insert(*found);
    return found;
  }

  // Types a path into the file dialog of that title, once it opens, and takes it.
  void chooseInFileDialog(const std::string& title, const std::string& path) {
    const std::optional<TWindow> chooser = dialogTitled(title);
    ASSERT_TRUE(chooser) << "no file dialog " << title;
    ASSERT_TRUE(desktop->activate(*chooser));
    if (title == "Open") desktop->tap(XK_l, {XK_Control_L});
    if (title != "Open") desktop->tap(XK_a, {XK_Control_L});
    desktop->type(path);
    desktop->grabSettled(*chooser);
    waitUntil([&] { return false; }, 0.5);
    desktop->grabSettled(*chooser);
    if (title == "Open") desktop->tap(XK_Delete);
    desktop->tap(XK_Return);
    ASSERT_TRUE(desktop->waitUntilGone(*chooser)) << "the file dialog did not take " << path;
    desktop->activate(window);
  }

  // Opens the main window as tall as the screen, from the settings a user would have (set
  // screenHeight first: the panel's whole form then shows without scrolling).
  void openAsTallAsTheScreen() {
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(settingsFile()) << "[Frame]\nX=0\nY=0\nW=" << screenWidth
                                  << "\nH=" << screenHeight - 20 << "\nM=0\n";
  }

  std::string workspaceFile() const { return folder + "/Tavorin7.ind"; }
  std::string settingsFile() const { return settingsFolder() + "/Tavorin7.ini"; }

  // Record 0 is the camera, 1 to 3 the lights.
  std::optional<TLightRecord> lightRecord(int record) const {
    std::istringstream in(readFile(workspaceFile()));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string tag;
      int number = -1;
      TLightRecord r;
      if (words >> tag >> number && tag == "Light" && number == record &&
          words >> r.colour >> r.direction >> r.elevation >> r.distance >> r.height) {
        return r;
      }
    }
    return std::nullopt;
  }

  std::string folder;
  TWindow window = 0;
  std::set<TWindow> seenDialogs;
};

}  // namespace gui
