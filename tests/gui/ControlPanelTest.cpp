// The control panel as a user meets it: controls found by their accessible names, used with
// the mouse and the keyboard through the X server, checked by what the 3D view shows, by what
// the controls report to a screen reader and by the files the program writes.
#include <X11/keysym.h>

#include <algorithm>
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
    bus = std::make_unique<TAccessibilityBus>();
    if (!bus->ok()) GTEST_SKIP() << bus->error();
    extraEnvironment = bus->environment();
    TTavorinTest::SetUp();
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
      if (!found) return found;
      const TRect r = found->rect;
      if (r.y >= area.y && r.y + r.height <= area.y + area.height) return found;
      desktop->moveTo(area.centreX(), area.centreY());
      const int button = r.y < area.y ? 4 : 5;  // wheel up, wheel down
      desktop->press(button);
      desktop->release(button);
    }
    return std::nullopt;
  }

  bool clickOn(const std::string& name, const std::string& role = "") {
    const auto found = scrolledInto(name, role);
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    return true;
  }

  // The items of the combo box's list while it is open.
  std::vector<TAccessible> openItems() {
    std::vector<TAccessible> items;
    for (const TAccessible& a : bus->objects(kProgram)) {
      if (a.role == "menu item" && a.showing && a.rect.width > 1 && a.rect.x > -10000) {
        items.push_back(a);
      }
    }
    return items;
  }

  // Opens the combo box and clicks the item (or, with an empty item, the first item that is
  // not the selected one); the item's text.
  std::string choose(const std::string& combo, const std::string& item) {
    if (!clickOn(combo, "combo box")) return {};
    std::vector<TAccessible> items;
    waitUntil([&] { return !(items = openItems()).empty(); });
    for (const TAccessible& a : items) {
      if (item.empty() ? !a.selected : a.name == item) {
        desktop->click(a.rect.centreX(), a.rect.centreY());
        waitUntil([&] { return openItems().empty(); });
        return a.name;
      }
    }
    desktop->tap(XK_Escape);
    return {};
  }

  // The selected item of the combo box, as its open list shows it.
  std::string selectedIn(const std::string& combo) {
    if (!clickOn(combo, "combo box")) return {};
    std::vector<TAccessible> items;
    waitUntil([&] { return !(items = openItems()).empty(); });
    std::string selected;
    for (const TAccessible& a : items) {
      if (a.selected) selected = a.name;
    }
    desktop->tap(XK_Escape);
    waitUntil([&] { return openItems().empty(); });
    return selected;
  }

  // Gives the control the keyboard focus with a click on it and presses the key.
  bool keysOn(const std::string& name, TKeySym key, int times) {
    const auto found = scrolledInto(name, "slider");
    if (!found) return false;
    // A click on a slider moves its knob there; one on the knob itself only takes the focus.
    const TRect r = found->rect;
    const double fraction = found->value / 100.0;
    const bool vertical = r.height > r.width;
    const int x = vertical ? r.centreX() : r.x + 12 + static_cast<int>((r.width - 24) * fraction);
    const int y = vertical ? r.y + 12 + static_cast<int>((r.height - 24) * fraction) : r.centreY();
    desktop->click(x, y);
    for (int i = 0; i < times; ++i) desktop->tap(key);
    return true;
  }

  double valueOf(const std::string& slider) {
    const auto found = control(slider, "slider");
    return found ? found->value : -1;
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

TEST_F(ControlPanel, ChoosesLayoutFigureTypeAndMeshes) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_TRUE(control("Layout", "combo box"));
  const int one = litPixels();
  ASSERT_EQ(choose("Layout", "Four - no offset"), "Four - no offset");
  EXPECT_TRUE(waitUntil([&] { return litPixels() > 3 * one; }))
      << "four figures: " << litPixels() << " lit pixels against " << one << " for one";
  screenshot(desktop->rect(window), "four-figures");

  // Sim3, a boy, becomes an adult male: the view changes.
  ASSERT_EQ(choose("Control", "Sim3"), "Sim3");
  EXPECT_EQ(selectedIn("Figure type"), "boy");
  const TImage boy = steadyView();
  ASSERT_EQ(choose("Figure type", "adult male"), "adult male");
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), boy) > 100; }));

  // Another body mesh loads: the view changes again.
  const TImage before = steadyView();
  ASSERT_EQ(choose("Body filter", "any"), "any");
  EXPECT_FALSE(choose("Body mesh", "").empty());
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), before) > 100; }));
  screenshot(desktop->rect(window), "character-tab");
}

TEST_F(ControlPanel, AJointSliderBendsAJointAndUndoPutsItBack) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Joint", "L_ARM"), "L_ARM");
  const auto undo = control("Undo", "push button");
  ASSERT_TRUE(undo);
  EXPECT_FALSE(undo->enabled);
  const TImage straight = steadyView();

  // "Course" turns further than "Fine" for the same keys.
  ASSERT_TRUE(clickOn("Fine", "radio button"));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10));
  const TImage fine = steadyView();
  const int fineChange = differentPixels(fine, straight);
  EXPECT_GT(fineChange, 0) << "a fine turn changes nothing";
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), straight) == 0; }))
      << "Undo does not put the arm back";

  ASSERT_TRUE(clickOn("Course", "radio button"));
  EXPECT_TRUE(waitUntil([&] { return valueOf("SliderJ1") == 50; }));
  ASSERT_TRUE(keysOn("SliderJ1", XK_Down, 10));
  const TImage course = steadyView();
  EXPECT_GT(differentPixels(course, straight), fineChange);
  EXPECT_TRUE(waitUntil([&] {
    const auto u = control("Undo", "push button");
    return u && u->enabled;
  }));
  screenshot(desktop->rect(window), "arm-turned");
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), straight) == 0; }));
}

TEST_F(ControlPanel, ACameraSliderMovesTheCameraAndAMemorySlotBringsItBack) {
  ASSERT_TRUE(control("Lights/Camera", "page tab"));
  const TImage start = steadyView();
  const double zoom = valueOf("SliderV3");
  ASSERT_TRUE(clickOn("PRESET 1"));  // stores the camera
  ASSERT_TRUE(keysOn("SliderV3", XK_Right, 15));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), start) > 100; }))
      << "the zoom slider does not move the camera";
  EXPECT_NE(valueOf("SliderV3"), zoom);
  screenshot(desktop->rect(window), "camera-moved");
  ASSERT_TRUE(clickOn("PRESET 1"));  // brings it back
  EXPECT_TRUE(waitUntil([&] { return valueOf("SliderV3") == zoom; }));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(view_(), start) < 20; }));
  screenshot(desktop->rect(window), "camera-restored");

  // The restored camera is what the workspace file keeps.
  desktop->requestClose(window);
  ASSERT_TRUE(program->waitForExit()) << "the close request did not end the program";
  const auto camera = lightRecord(0);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->distance, static_cast<int>(zoom) * 10);
}

TEST_F(ControlPanel, TheStateFileRestoresLayoutFigureAndParts) {
  ASSERT_TRUE(clickOn("Character", "page tab"));
  ASSERT_EQ(choose("Layout", "Three - no offset"), "Three - no offset");
  ASSERT_EQ(choose("Control", "Sim3"), "Sim3");
  ASSERT_EQ(choose("Body filter", "any"), "any");
  const std::string body = choose("Body mesh", "");
  EXPECT_FALSE(body.empty());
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
  ASSERT_TRUE(clickOn("Character", "page tab"));
  EXPECT_EQ(selectedIn("Layout"), "Three - no offset");
  EXPECT_EQ(selectedIn("Body mesh"), body);
  screenshot(desktop->rect(window), "restored");
}

}  // namespace
}  // namespace gui
