// Tavorin's control panel as a user meets it: Tavorin started with an accessibility bus of the
// test's own, its controls found by their accessible names, used with the mouse and the
// keyboard through the X server, and checked by what the 3D view shows. What the panel's GUI
// tests start from.
#pragma once

#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Accessibility.h"
#include "TavorinSession.h"

namespace gui {

class TPanelTest : public TTavorinTest {
 protected:
  static constexpr const char* kProgram = "tavorin";

  void SetUp() override {
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    bus = std::make_unique<TAccessibilityBus>(desktop->displayName());
    if (!bus->ok()) GTEST_SKIP() << bus->error();
    extraEnvironment = bus->environment();
    beforeStart();
    startTavorin();
  }

  void TearDown() override {
    if (HasFailure() && desktop) screenshot(screen(), "at-failure");
    TTavorinTest::TearDown();
  }

  // What a test prepares in the program folder's settings before Tavorin starts.
  virtual void beforeStart() {}

  TRect screen() const { return {0, 0, screenWidth, screenHeight}; }

  // Opens the main window as tall as the screen, from the settings a user would have (set
  // screenHeight first: the panel's whole form then shows without scrolling).
  void openAsTallAsTheScreen() {
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(settingsFile()) << "[Frame]\nX=0\nY=0\nW=" << screenWidth
                                  << "\nH=" << screenHeight - 20 << "\nM=0\n";
  }

  std::optional<TAccessible> control(const std::string& name, const std::string& role = "") {
    return bus->waitFor(kProgram, name, role);
  }

  // The scrolled pane of the panel.
  TRect pane() {
    const auto p = control("Control panel", "scroll pane");
    return p ? p->rect : TRect{};
  }

  // Scrolls the panel with the mouse wheel until the control lies inside the pane.
  std::optional<TAccessible> scrolledInto(const std::string& name, const std::string& role) {
    const TRect area = pane();
    std::optional<TAccessible> found;
    for (int turn = 0; turn < 60; ++turn) {
      found = control(name, role);
      if (!found) break;
      const TRect r = found->rect;
      if (r.y >= area.y && r.y + r.height <= area.y + area.height) return found;
      // Over the pane's scroll bar: over a slider or a list the wheel would move that.
      desktop->moveTo(area.x + area.width - 4, area.centreY());
      const int button = r.y < area.y ? 4 : 5;
      desktop->press(button);
      desktop->release(button);
    }
    ADD_FAILURE() << "no " << role << " '" << name << "' on the screen";
    return std::nullopt;
  }

  bool clickOn(const std::string& name, const std::string& role = "") {
    const auto found = scrolledInto(name, role);
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    return true;
  }

  // Shows the page of a tab control whose strip may not show every tab: a click on its first
  // tab, then clicks on the strip's forward arrow until a control of the page shows.
  bool showPage(const std::string& first, const std::string& control, const std::string& role,
                const std::string& tabName = "") {
    if (!tabName.empty() && bus->find(kProgram, tabName, "page tab")) {
      if (!clickOn(tabName, "page tab")) return false;
      return waitUntil([&] { return bus->find(kProgram, control, role).has_value(); });
    }
    const auto tab = scrolledInto(first, "page tab");
    if (!tab) return false;
    desktop->click(tab->rect.centreX(), tab->rect.centreY());
    const TRect strip = pane();
    const auto shown = [&] {
      const auto c = bus->find(kProgram, control, role);
      return c && c->rect.y > strip.y;
    };
    for (int turn = 0; turn < 5; ++turn) {
      if (waitUntil(shown, 1)) return true;
      desktop->click(strip.x + strip.width - 14, tab->rect.centreY());
    }
    return shown();
  }

  // The items of open drop-down lists on the screen: of the combo box named, or of any.
  std::vector<TAccessible> openItems(const std::string& combo = "") {
    std::vector<TAccessible> items;
    for (const TAccessible& a : bus->objects(kProgram, combo)) {
      if (a.role == "menu item" && a.onScreen() && (combo.empty() || a.combo == combo)) {
        items.push_back(a);
      }
    }
    return items;
  }

  // The items of the combo box's list once it is open and has settled in its place.
  std::vector<TAccessible> settledItems(const std::string& combo) {
    std::vector<TAccessible> last, now;
    waitUntil([&] {
      now = openItems(combo);
      bool same = !now.empty() && now.size() == last.size();
      for (size_t i = 0; same && i < now.size(); ++i) same = now[i].rect == last[i].rect;
      last = now;
      return same;
    });
    return now;
  }

  // Opens the combo box and clicks the item (or, with an empty item, the first item that is
  // neither the selected one nor "<Edit>"); the item's text.
  std::string choose(const std::string& combo, const std::string& item) {
    if (!clickOn(combo, "combo box")) return {};
    const std::vector<TAccessible> items = settledItems(combo);
    std::string listed;
    for (const TAccessible& a : items)
      listed += " '" + a.name + (a.selected ? "' (selected)" : "'");
    for (const TAccessible& a : items) {
      if (item.empty() ? !a.selected && a.name != "<Edit>" : a.name == item) {
        desktop->click(a.rect.centreX(), a.rect.centreY());
        waitUntil([&] { return openItems(combo).empty(); }, 5);
        return a.name;
      }
    }
    ADD_FAILURE() << combo << " has no item '" << item << "' among:" << listed << " "
                  << bus->lastError() << "; see " << screenshot(screen(), "no-item");
    desktop->tap(XK_Escape);
    return {};
  }

  // Makes another item of the combo box the chosen one with the keyboard (the combo box takes
  // the focus with a click that opens its list and Escape that closes it again; End or Home
  // then choose the last or first item, whichever is not chosen yet); true when the view then
  // changes.
  bool chooseAnotherBy(const std::string& combo) {
    const TImage before = steadyView();
    for (TKeySym key : {XK_End, XK_Home}) {
      if (!clickOn(combo, "combo box")) return false;
      waitUntil([] { return false; }, 0.5);
      desktop->tap(XK_Escape);
      waitUntil([] { return false; }, 0.3);
      desktop->tap(key);
      if (waitUntil([&] { return differentPixels(viewImage(), before) > 30; }, 5)) return true;
    }
    return false;
  }

  // Whether the button's caption is drawn as an enabled one: dark text, not grey.
  bool looksEnabled(const std::string& button) {
    const auto found = control(button, "push button");
    if (!found) return false;
    const TImage face = desktop->grab(found->rect);
    return face.count([](int r, int g, int b) { return r + g + b < 200; }) > 10;
  }

  // Gives the slider the keyboard focus with a click on its knob, which stands at the position
  // (0..100; by default where the accessibility interface says), and presses the key.
  bool keysOn(const std::string& name, TKeySym key, int times, int position = -1) {
    const auto found = scrolledInto(name, "slider");
    if (!found) return false;
    // A click on a slider moves its knob there; one on the knob itself only takes the focus.
    const TRect r = found->rect;
    const double fraction = (position < 0 ? found->value : position) / 100.0;
    const bool vertical = r.height > r.width;
    const int x = vertical ? r.centreX() : r.x + 12 + static_cast<int>((r.width - 24) * fraction);
    const int y = vertical ? r.y + 12 + static_cast<int>((r.height - 24) * fraction) : r.centreY();
    desktop->click(x, y);
    for (int i = 0; i < times; ++i) desktop->tap(key);
    return true;
  }

  TImage viewImage() { return desktop->grab(view()); }

  // Pixels of the two images that differ visibly.
  static int differentPixels(const TImage& a, const TImage& b) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int different = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
      const int d = std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) +
                    std::abs(a.rgb[i + 2] - b.rgb[i + 2]);
      different += d > 40;
    }
    return different;
  }

  // Waits until two looks at the view agree (a frame is drawn every 33 ms).
  TImage steadyView() {
    TImage last = viewImage();
    TImage now;
    waitUntil([&] {
      now = viewImage();
      const bool same = differentPixels(now, last) == 0;
      last = now;
      return same;
    });
    return now;
  }

  std::unique_ptr<TAccessibilityBus> bus;
};

}  // namespace gui
