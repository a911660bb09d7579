// Tavorin at its default window size on an ordinary 1366 x 768 screen, as a new user meets
// it: the panel's upper tabs turned with the strip's arrows, menus run by their mnemonics,
// dialogs answered with the keyboard and the mouse, the program closed through the window
// manager and started again. What the GUI tests of whole sessions start from.
#pragma once

#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PanelSession.h"

namespace gui {

class TDefaultWindowTest : public TPanelTest {
 protected:
  void SetUp() override {
    screenWidth = 1366;
    screenHeight = 768;
    TPanelTest::SetUp();
  }

  // The control where the accessibility interface gives the same place in two looks a second
  // apart, inside the main window.
  std::optional<TAccessible> settledPlaceOf(const std::string& name, const std::string& role) {
    std::optional<TAccessible> last, now;
    waitUntil([&] {
      forgetPlaces();
      now = placeOf(name, role);
      const TRect frame = desktop->rect(window);
      const bool inside = now && now->rect.x >= frame.x && now->rect.y >= frame.y &&
                          now->rect.y + now->rect.height <= frame.y + frame.height;
      const bool same = inside && last && last->rect == now->rect;
      last = now;
      if (!same) waitUntil([] { return false; }, 1);
      return same;
    });
    forgetPlaces();
    return now;
  }

  // The halves of the view: one figure stands in each in "Two - facing".
  TImage half(bool left) {
    const TRect v = view();
    return desktop->grab({left ? v.x : v.x + v.width / 2, v.y, v.width / 2, v.height});
  }

  // How much each half of the view changes over the time.
  std::pair<int, int> halvesChange(double seconds) {
    const TImage left = half(true), right = half(false);
    waitUntil([] { return false; }, seconds);
    return {differentPixels(half(true), left), differentPixels(half(false), right)};
  }

  // Drags the joint slider's knob by dy pixels, press to release: from the middle, where the
  // knob stands at first, then from where the last drag left it (what the accessibility
  // interface reports of the value may lag behind).
  void dragSlider(const std::string& slider, int dy) {
    const auto found = scrolledInto(slider, "slider");
    ASSERT_TRUE(found);
    const TRect r = found->rect;
    int& moved = knobMoved_[slider];
    const int y = r.centreY() + moved;
    desktop->drag(r.centreX(), y, r.centreX(), y + dy);
    moved += dy;
    forgetPlaces();
  }
  std::map<std::string, int> knobMoved_;

  // Scrolls the panel back to its top with the mouse wheel over its scroll bar, and waits
  // until it rests there.
  void toTop() {
    const TRect area = pane();
    desktop->moveTo(area.x + area.width - 4, area.centreY());
    for (int i = 0; i < 30; ++i) {
      desktop->press(4);
      desktop->release(4);
    }
    // Away from the scroll bar, which then hides again.
    const TRect v = view();
    desktop->moveTo(v.centreX(), v.y + 10);
    desktop->grabSettled(area, 5);
    forgetPlaces();
  }

  // Turns the upper tab control ("Lights/Camera", "Character", "Sequencing", "Library
  // Manager") to its page: at the default window size its strip does not show every tab, so
  // the strip's arrows are clicked, one a page, each seen to change what the page shows. The
  // strip's place is taken once the panel is scrolled to its top.
  bool turnTo(int page) {
    toTop();
    if (strip_.width == 0) {
      const auto first = control("Lights/Camera", "page tab");
      if (!first) return false;
      strip_ = first->rect;
      // The strip's arrows stand at the ends of the tab control.
      const auto tabs = control("Pages");
      area_ = tabs ? tabs->rect : pane();
    }
    const TRect below{area_.x, strip_.y + strip_.height + 4, area_.width, 120};
    while (page_ != page) {
      const bool forward = page > page_;
      bool turned = false;
      for (int attempt = 0; attempt < 3 && !turned; ++attempt) {
        const TImage before = desktop->grab(below);
        // The forward arrow's left part: its right part lies under the pane's scroll bar.
        const TRect side = pane();
        const int right = std::min(area_.x + area_.width, side.x + side.width) - 18;
        desktop->click(forward ? right : area_.x + 12, strip_.centreY());
        desktop->moveTo(view().centreX(), view().y + 10);
        turned = waitUntil([&] { return differentPixels(desktop->grab(below), before) > 50; }, 10);
      }
      if (!turned) {
        ADD_FAILURE() << "the tabs do not turn; see " << screenshot(screen(), "no-turn");
        return false;
      }
      page_ += forward ? 1 : -1;
    }
    desktop->grabSettled(below, 5);
    forgetPlaces();
    return true;
  }
  enum { kLightsCamera = 0, kCharacter = 1, kSequencing = 2, kLibraryManager = 3 };
  int page_ = kLightsCamera;
  TRect strip_, area_;

  // The screen's pixels of the view's top left corner, where no figure stands.
  TImage corner() {
    const TRect v = view();
    return desktop->grab({v.x + 4, v.y + 4, 8, 8});
  }

  std::string stateFile() const { return folder + "/Tavorin7.fig"; }

  // Asks the window manager to close the main window and answers every question No.
  void closeAnsweringNo(const std::string& shots) {
    desktop->requestClose(window);
    for (int question = 0; question < 10 && !program->waitForExit(2); ++question) {
      for (TWindow w : desktop->windows()) {
        if (w == window || !desktop->exists(w)) continue;
        screenshot(desktop->rect(w), shots + "-question-" + std::to_string(question));
        desktop->activate(w);
        desktop->tap(XK_n, {XK_Alt_L});
        desktop->waitUntilGone(w, 5);
      }
    }
    ASSERT_TRUE(program->waitForExit()) << "the program did not close";
  }

  // Starts the program again in its folder, as a user does after closing it, and waits until
  // its window shows the figures and rests in its place; the panel shows its first page.
  void startAgain() {
    ASSERT_TRUE(start("tavorin", folder).started());
    const auto shown = desktop->waitForWindow(
        [](const std::string& title) { return title.rfind(kTitle, 0) == 0; }, kStartTimeout);
    ASSERT_TRUE(shown) << "no main window";
    window = *shown;
    ASSERT_TRUE(waitUntil([&] { return litPixels() > 200; }, kStartTimeout)) << "no figure drawn";
    settleWindow();
    page_ = kLightsCamera;
    strip_ = {};
  }
};

}  // namespace gui
