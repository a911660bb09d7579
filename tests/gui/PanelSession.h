// Tavorin's control panel as a user meets it: Tavorin started with an accessibility bus of the
// test's own, its controls found by their accessible names, used with the mouse and the
// keyboard through the X server, and checked by what the 3D view shows. What the panel's GUI
// tests start from.
#pragma once

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Accessibility.h"
#include "TavorinSession.h"

namespace gui {

// What the probe gives once it has given the same for the seconds.
template <class Probe, class Same>
auto restingValue(Probe probe, Same same, double seconds) {
  auto last = probe();
  auto since = std::chrono::steady_clock::now();
  waitUntil([&] {
    auto now = probe();
    const auto at = std::chrono::steady_clock::now();
    if (!same(now, last)) since = at;
    last = std::move(now);
    return std::chrono::duration<double>(at - since).count() >= seconds;
  });
  return last;
}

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
    if (!HasFatalFailure()) settleWindow();
  }

  // Waits until the main window stays in its place: the window manager and the program's own
  // settings may move it after it shows, and the places of its controls move with it. The
  // places seen before are forgotten.
  void settleWindow() {
    restingValue([&] { return desktop->rect(window); },
                 [](const TRect& a, const TRect& b) { return a == b; }, 1);
    forgetPlaces();
  }

  void TearDown() override {
    if (HasFailure() && desktop) screenshot(screen(), "at-failure");
    TTavorinTest::TearDown();
  }

  // What a test prepares in the program folder's settings before Tavorin starts.
  virtual void beforeStart() {}

  TRect screen() const { return {0, 0, screenWidth, screenHeight}; }

  std::optional<TAccessible> control(const std::string& name, const std::string& role = "") {
    return bus->waitFor(kProgram, name, role);
  }

  // Where the control is on the screen, from the last full look at the program when that
  // showed it (a look takes a second or more on a loaded machine, and the form's controls
  // keep their places), else from a new look.
  std::optional<TAccessible> placeOf(const std::string& name, const std::string& role = "") {
    const auto match = [&](const TAccessible& a) {
      return a.name == name && (role.empty() || a.role == role) && a.onScreen();
    };
    for (const TAccessible& a : seen_) {
      if (match(a)) return a;
    }
    std::optional<TAccessible> found;
    waitUntil([&] {
      seen_ = bus->objects(kProgram);
      for (const TAccessible& a : seen_) {
        if (match(a)) found = a;
      }
      return found.has_value();
    });
    return found;
  }

  // Forgets the places seen: the form scrolled, another page shows, a dialog opened.
  void forgetPlaces() { seen_.clear(); }

  // The scrolled pane of the panel.
  TRect pane() {
    const auto p = placeOf("Control panel", "scroll pane");
    return p ? p->rect : TRect{};
  }

  // Scrolls the panel with the mouse wheel until the control lies inside the pane.
  std::optional<TAccessible> scrolledInto(const std::string& name, const std::string& role) {
    const TRect area = pane();
    std::optional<TAccessible> found;
    for (int turn = 0; turn < 60; ++turn) {
      found = placeOf(name, role);
      if (!found) break;
      const TRect r = found->rect;
      if (r.y >= area.y && r.y + r.height <= area.y + area.height) return found;
      // Over the pane's scroll bar: over a slider or a list the wheel would move that.
      desktop->moveTo(area.x + area.width - 4, area.centreY());
      const int button = r.y < area.y ? 4 : 5;
      desktop->press(button);
      desktop->release(button);
      forgetPlaces();
    }
    ADD_FAILURE() << "no " << role << " '" << name << "' on the screen";
    return std::nullopt;
  }

  // Clicks the control's middle (a page tab shows another page: the places seen are
  // forgotten).
  bool clickOn(const std::string& name, const std::string& role = "") {
    const auto found = scrolledInto(name, role);
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    if (found->role == "page tab") forgetPlaces();
    return true;
  }

  // Whether the page tab is drawn as the chosen one: underlined in the theme's blue (the line
  // may lie just below what the accessibility interface gives as the tab's place).
  bool looksChosen(const TAccessible& tab) {
    const TRect r = tab.rect;
    const TImage face = desktop->grab({r.x, r.y, r.width, r.height + 8});
    return face.count([](int r, int, int b) { return b > 150 && b > r + 80; }) > r.width;
  }

  // Clicks the tab of a page and waits until the tab is drawn as the chosen one and the page
  // has come to rest (a click may be missed on a loaded machine: then it clicks again).
  bool showTab(const std::string& tab) {
    const auto found = scrolledInto(tab, "page tab");
    if (!found) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      desktop->click(found->rect.centreX(), found->rect.centreY());
      forgetPlaces();
      if (waitUntil([&] { return looksChosen(*found); }, 10)) {
        desktop->grabSettled(pane(), 5);
        return true;
      }
    }
    ADD_FAILURE() << "the page " << tab << " does not show; see "
                  << screenshot(screen(), "no-page");
    return false;
  }

  // Chooses the item at the index of the combo box's list as a user does with the keyboard:
  // a click opens the list, Home goes to its first item, Down to the next ones, Return takes
  // the item. The list is not read: what a screen reader reports of a list just filled again
  // may be its old items. False when the list did not open and close.
  bool chooseAt(const std::string& combo, int index) {
    std::vector<TKeySym> keys{XK_Home};
    keys.insert(keys.end(), static_cast<size_t>(std::max(index, 0)), XK_Down);
    return pickInList(combo, keys);
  }

  // Opens the combo box's list with a click, goes through it with the keys and takes the item
  // reached with Return; false when the list did not open and close.
  bool pickInList(const std::string& combo, const std::vector<TKeySym>& keys) {
    const auto box = scrolledInto(combo, "combo box");
    if (!box) return false;
    const int x = box->rect.centreX();
    const auto open = [&]() -> std::optional<TRect> {
      for (const TRect& p : desktop->popups()) {
        if (p.height > 20 && p.x <= x && x < p.x + p.width) return p;
      }
      return std::nullopt;
    };
    // A loaded machine may miss the click.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!open()) desktop->click(x, box->rect.centreY());
      if (!waitUntil([&] { return open().has_value(); }, 10)) continue;
      if (const auto list = open()) desktop->grabSettled(*list, 5);
      for (TKeySym key : keys) desktop->tap(key);
      desktop->tap(XK_Return);
      if (waitUntil([&] { return !open(); }, 10)) return true;
    }
    ADD_FAILURE() << "the list of " << combo << " did not open and close; see "
                  << screenshot(screen(), "list-stuck");
    return false;
  }

  // What the control shows (a combo box: its chosen item).
  TImage faceOf(const std::string& name, const std::string& role) {
    const auto found = placeOf(name, role);
    return found ? desktop->grab(found->rect) : TImage{};
  }

  // Shows the page of a tab control whose strip may not show every tab: a click on its first
  // tab, then clicks on the strip's forward arrow until a control of the page shows.
  bool showPage(const std::string& first, const std::string& control, const std::string& role,
                const std::string& tabName = "") {
    if (!tabName.empty() && bus->find(kProgram, tabName, "page tab")) {
      if (!clickOn(tabName, "page tab")) return false;
      forgetPlaces();
      return waitUntil([&] { return bus->find(kProgram, control, role).has_value(); });
    }
    const auto tab = scrolledInto(first, "page tab");
    if (!tab) return false;
    desktop->click(tab->rect.centreX(), tab->rect.centreY());
    forgetPlaces();
    const TRect strip = pane();
    const auto shown = [&] {
      const auto c = bus->find(kProgram, control, role);
      return c && c->rect.y > strip.y;
    };
    for (int turn = 0; turn < 5; ++turn) {
      if (waitUntil(shown, 1)) return true;
      desktop->click(strip.x + strip.width - 14, tab->rect.centreY());
      forgetPlaces();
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

  // The menu's choose (by the menu's and its items' places) stays at hand beside this one.
  using TTavorinTest::choose;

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

  // Makes another item of the combo box the chosen one with the keyboard: the last item, or
  // the first when the last is the chosen one already; true when the view then changes.
  bool chooseAnotherBy(const std::string& combo) {
    const TImage before = steadyView();
    for (TKeySym key : {XK_End, XK_Home}) {
      if (!pickInList(combo, {key})) return false;
      if (waitUntil([&] { return differentPixels(viewImage(), before) > 30; }, 5)) return true;
    }
    screenshot(screen(), "no-other-item");
    return false;
  }

  // Whether the button's caption is drawn as an enabled one: dark text, not grey.
  bool looksEnabled(const std::string& button) {
    const auto found = placeOf(button, "push button");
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

  // A screenshot of the dialog once it is drawn.
  void dialogShot(TWindow w, const std::string& name) {
    const TRect r = desktop->rect(w);
    waitUntil(
        [&] {
          return desktop->grab(r).count([](int red, int g, int b) { return red + g + b > 600; }) >
                 r.width * r.height / 2;
        },
        5);
    screenshot(r, name);
  }

  // Answers a file dialog with a full path; the main window then has the focus again.
  void answerFile(TWindow fileDialog, const std::string& path) {
    ASSERT_TRUE(fileDialog);
    // GTK's chooser takes a typed path in its name box (Ctrl+L opens one when hidden).
    desktop->tap(XK_l, {XK_Control_L});
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(path);
    // The name box may take a Return for its completion first: Return again while it stays.
    for (int attempt = 0; attempt < 4 && desktop->exists(fileDialog); ++attempt) {
      waitUntil([] { return false; }, 0.5);
      desktop->tap(XK_Return);
      if (desktop->waitUntilGone(fileDialog, 10)) break;
    }
    EXPECT_FALSE(desktop->exists(fileDialog)) << "the file dialog stays open";
    desktop->activate(window);
  }

  // Types the text over the dialog's field and takes it with Return.
  void typeInto(TWindow w, const std::string& text) {
    ASSERT_TRUE(w);
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(text);
    desktop->tap(XK_Return);
    EXPECT_TRUE(desktop->waitUntilGone(w)) << "the dialog stays open";
  }

  // The enabled push button of that name inside the window, clicked.
  bool clickButtonIn(TWindow w, const std::string& name) {
    std::optional<TAccessible> button;
    waitUntil([&] {
      const TRect area = desktop->rect(w);
      for (const TAccessible& a : bus->objects(kProgram)) {
        if (a.name == name && a.role == "push button" && a.enabled && a.onScreen() &&
            a.rect.x >= area.x && a.rect.y >= area.y &&
            a.rect.x + a.rect.width <= area.x + area.width &&
            a.rect.y + a.rect.height <= area.y + area.height) {
          button = a;
        }
      }
      return button.has_value();
    });
    if (!button) return false;
    desktop->click(button->rect.centreX(), button->rect.centreY());
    return true;
  }

  // Gives the combo box the keyboard focus and presses the key, which chooses in the closed
  // list (Home the first item, End the last, Down the next).
  bool keyOn(const std::string& combo, TKeySym key) {
    if (!clickOn(combo, "combo box")) return false;
    waitUntil([&] { return popupOpen(); }, 5);
    desktop->tap(XK_Escape);
    if (!waitUntil([&] { return !popupOpen(); }, 5)) return false;
    desktop->tap(key);
    return true;
  }

  // Open menus and drop-down lists, not tooltips.
  bool popupOpen() {
    for (const TRect& p : desktop->popups()) {
      if (p.height > 20) return true;
    }
    return false;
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

  // Waits until the view has stayed the same for a while (a frame is drawn every 33 ms; a
  // loaded program may take its input in several goes).
  TImage steadyView(double seconds = 0.6) {
    return restingValue([&] { return viewImage(); },
                        [](const TImage& a, const TImage& b) { return differentPixels(a, b) == 0; },
                        seconds);
  }

  std::unique_ptr<TAccessibilityBus> bus;

 private:
  std::vector<TAccessible> seen_;
};

}  // namespace gui
