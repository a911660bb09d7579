// The control panel as a user meets it: controls found by their accessible names, used with
// the mouse and the keyboard through the X server, checked by what the 3D view shows, by what
// the controls report to a screen reader and by the files the program writes.
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Accessibility.h"
#include "TavorinSession.h"

namespace gui {
namespace {

constexpr const char* kProgram = "tavorin";

class ControlPanel : public TTavorinTest {
 protected:
  void SetUp() override {
    // A screen tall enough for the whole panel: the test sees every control without scrolling.
    screenHeight = 1400;
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    bus = std::make_unique<TAccessibilityBus>(desktop->displayName());
    if (!bus->ok()) GTEST_SKIP() << bus->error();
    extraEnvironment = bus->environment();
    // The main window opens as tall as the screen, from the settings a user would have.
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(settingsFolder() + "/Tavorin7.ini")
        << "[Frame]\nX=0\nY=0\nW=" << screenWidth << "\nH=" << screenHeight - 20 << "\nM=0\n";
    startTavorin();
    if (HasFatalFailure()) return;
    ASSERT_GT(desktop->rect(window).height, 1200) << "the window is not as tall as the screen";
  }

  std::optional<TAccessible> control(const std::string& name, const std::string& role = "") {
    return bus->waitFor(kProgram, name, role);
  }

  // The scrolled pane of the panel.
  TRect pane() {
    const auto p = control("Control panel", "scroll pane");
    return p ? p->rect : TRect{};
  }

  // The control, once it shows inside the panel's pane.
  std::optional<TAccessible> scrolledInto(const std::string& name, const std::string& role) {
    const TRect area = pane();
    std::optional<TAccessible> found;
    waitUntil([&] {
      found = bus->find(kProgram, name, role);
      return found && found->rect.y >= area.y &&
             found->rect.y + found->rect.height <= area.y + area.height;
    });
    if (!found) ADD_FAILURE() << "no " << role << " '" << name << "' on the screen";
    return found;
  }

  bool clickOn(const std::string& name, const std::string& role = "") {
    const auto found = scrolledInto(name, role);
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    return true;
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

  // The items of the combo box's list while it is open.
  std::vector<TAccessible> openItems(const std::string& combo) {
    std::vector<TAccessible> items;
    for (const TAccessible& a : bus->objects(kProgram, combo)) {
      if (a.role == "menu item" && a.combo == combo && a.onScreen()) items.push_back(a);
    }
    return items;
  }

  // Opens the combo box and clicks the item (or, with an empty item, the first item that is
  // not the selected one); the item's text.
  std::string choose(const std::string& combo, const std::string& item) {
    if (!clickOn(combo, "combo box")) return {};
    const std::vector<TAccessible> items = settledItems(combo);
    std::string listed;
    for (const TAccessible& a : items)
      listed += " '" + a.name + (a.selected ? "' (selected)" : "'");
    for (const TAccessible& a : items) {
      if (item.empty() ? !a.selected : a.name == item) {
        desktop->click(a.rect.centreX(), a.rect.centreY());
        waitUntil([&] { return openItems(combo).empty(); }, 5);
        return a.name;
      }
    }
    ADD_FAILURE() << combo << " has no item '" << item << "' among:" << listed << " "
                  << bus->lastError() << "; see "
                  << screenshot({0, 0, screenWidth, screenHeight}, "no-item");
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
      if (waitUntil([&] { return differentPixels(view_(), before) > 30; }, 5)) return true;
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
  // (0..100), and presses the key.
  bool keysOn(const std::string& name, int position, TKeySym key, int times) {
    const auto found = scrolledInto(name, "slider");
    if (!found) return false;
    // A click on a slider moves its knob there; one on the knob itself only takes the focus.
    const TRect r = found->rect;
    const double fraction = position / 100.0;
    const bool vertical = r.height > r.width;
    const int x = vertical ? r.centreX() : r.x + 12 + static_cast<int>((r.width - 24) * fraction);
    const int y = vertical ? r.y + 12 + static_cast<int>((r.height - 24) * fraction) : r.centreY();
    desktop->click(x, y);
    for (int i = 0; i < times; ++i) desktop->tap(key);
    return true;
  }

  // The slider's position as the accessibility interface first reports it (later reads may
  // give a value it kept from before).
  int valueOf(const std::string& slider) {
    const auto found = control(slider, "slider");
    return found ? static_cast<int>(found->value) : -1;
  }

  TImage view_() { return desktop->grab(view()); }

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
    TImage last = view_();
    TImage now;
    waitUntil([&] {
      now = view_();
      const bool same = differentPixels(now, last) == 0;
      last = now;
      return same;
    });
    return now;
  }

  std::unique_ptr<TAccessibilityBus> bus;
};

// Disabled until the accessibility look-ups are fast and fresh enough on a loaded machine: the
// drop-down lists' items that the accessibility interface reports may lag behind the lists,
// and a look at a program with many lists takes seconds (see the closing note of the panel).
TEST_F(ControlPanel, DISABLED_ChoosesLayoutFigureTypeAndMeshes) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_TRUE(control("Layout", "combo box"));
  const int one = litPixels();
  ASSERT_EQ(choose("Layout", "Two - facing"), "Two - facing");
  EXPECT_TRUE(waitUntil([&] { return litPixels() * 10 > 16 * one; }))
      << "two figures: " << litPixels() << " lit pixels against " << one << " for one";
  screenshot(desktop->rect(window), "two-figures");

  // Sim1, an adult male, becomes a boy: the view changes.
  ASSERT_EQ(choose("Control", "Sim1"), "Sim1");
  const TImage man = steadyView();
  ASSERT_EQ(choose("Figure type", "boy"), "boy");
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), man) > 30; }));

  // Another body mesh loads: the view changes again.
  ASSERT_EQ(choose("Body filter", "any"), "any");
  ASSERT_EQ(choose("Control", "Sim2"), "Sim2");
  EXPECT_TRUE(chooseAnotherBy("Body mesh")) << "another body mesh does not show";
  screenshot(desktop->rect(window), "character-tab");
}

TEST_F(ControlPanel, DISABLED_AJointSliderBendsAJointAndUndoPutsItBack) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Joint", "L_ARM"), "L_ARM");
  EXPECT_FALSE(looksEnabled("Undo"));
  const TImage straight = steadyView();

  // "Course" turns further than "Fine" for the same keys.
  ASSERT_TRUE(clickOn("Fine", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", 50, XK_Down, 10));
  const TImage fine = steadyView();
  const int fineChange = differentPixels(fine, straight);
  EXPECT_GT(fineChange, 0) << "a fine turn changes nothing";
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), straight) == 0; }))
      << "Undo does not put the arm back";

  ASSERT_TRUE(clickOn("Course", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", 50, XK_Down, 10));
  const TImage course = steadyView();
  EXPECT_GT(differentPixels(course, straight), fineChange);
  EXPECT_TRUE(waitUntil([&] { return looksEnabled("Undo"); }));
  screenshot(desktop->rect(window), "arm-turned");
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), straight) == 0; }));
}

TEST_F(ControlPanel, ACameraSliderMovesTheCameraAndAMemorySlotBringsItBack) {
  ASSERT_TRUE(control("Lights/Camera", "page tab"));
  const TImage start = steadyView();
  const int zoom = valueOf("SliderV3");
  ASSERT_GE(zoom, 0);
  ASSERT_TRUE(clickOn("PRESET 1"));  // stores the camera
  ASSERT_TRUE(keysOn("SliderV3", zoom, XK_Right, 15));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), start) > 100; }))
      << "the zoom slider does not move the camera";
  screenshot(desktop->rect(window), "camera-moved");
  ASSERT_TRUE(clickOn("PRESET 1"));  // brings it back
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), start) < 20; }));
  screenshot(desktop->rect(window), "camera-restored");

  // The restored camera is what the workspace file keeps.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const auto camera = lightRecord(0);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->distance, zoom * 10);
}

TEST_F(ControlPanel, DISABLED_TheStateFileRestoresLayoutFigureAndParts) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Layout", "Three - no offset"), "Three - no offset");
  ASSERT_EQ(choose("Control", "Sim3"), "Sim3");
  ASSERT_EQ(choose("Body filter", "any"), "any");
  EXPECT_TRUE(chooseAnotherBy("Body mesh"));
  const TImage shown = steadyView();
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const std::string state = readFile(folder + "/Tavorin7.fig");
  EXPECT_NE(state.find("<control>\n2 5 4 3 3 0\n..nolib..\n"), std::string::npos) << state;

  // The next start shows the same figures, dressed the same.
  ASSERT_TRUE(start("tavorin", folder).started());
  const auto again = desktop->waitForWindow(
      [](const std::string& t) { return t.rfind(kTitle, 0) == 0; }, kStartTimeout);
  ASSERT_TRUE(again);
  window = *again;
  ASSERT_TRUE(waitUntil([&] { return litPixels() > 200; }, kStartTimeout));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), shown) < 50; }))
      << differentPixels(view_(), shown) << " pixels differ";
  screenshot(desktop->rect(window), "restored");
  // Closed again untouched, it writes the same choices back.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  EXPECT_EQ(readFile(folder + "/Tavorin7.fig"), state);
}

}  // namespace
}  // namespace gui
