// Posing by grabbing the figure in the 3D view, as a user does it with the mouse: a click picks
// the joint under the pointer (the Joint control and the title name it), a drag turns it and
// one Undo puts the picture back, a Ctrl-drag of the left hand reaches with the arm, and "Pin
// feet" keeps the feet where they stand while the pelvis or the whole figure moves.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "PanelSession.h"

namespace gui {
namespace {

bool lit(const uint8_t* p) {
  return p[0] + p[1] + p[2] > 60;
}

class GrabFigure : public TPanelTest {
 protected:
  void SetUp() override {
    screenWidth = 1366;
    screenHeight = 768;
    TPanelTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    viewRect = settledView();
    zoomIn(zoom);
  }

  // Closer to the figure: a Shift-drag to the right from empty space zooms the camera in.
  void zoomIn(int pixels) {
    const TImage before = steadyView();
    desktop->drag(viewRect.x + 20, viewRect.y + 20, viewRect.x + 20 + pixels, viewRect.y + 20, 1,
                  {XK_Shift_L}, 24);
    ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) > 300; }))
        << "the camera does not zoom";
    // And lower: a plain drag upwards on empty space.
    const TImage zoomed = steadyView();
    desktop->drag(viewRect.x + 20, viewRect.y + 300, viewRect.x + 20, viewRect.y + 250, 1, {}, 12);
    ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), zoomed) > 300; }))
        << "the camera does not move down";
    still = steadyView();
    box = figureBox(still);
    ASSERT_GT(box.height, 100) << "the figure is too small to grab";
  }

  // Where the figure is lit in a picture of the view.
  static TRect figureBox(const TImage& image) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (!lit(image.at(x, y))) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    return x1 < 0 ? TRect{} : TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  // The lit runs of a row of the picture: first and last column of each.
  static std::vector<std::pair<int, int>> runs(const TImage& image, int y) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < image.width; ++x) {
      if (!lit(image.at(x, y))) continue;
      int end = x;
      while (end + 1 < image.width && lit(image.at(end + 1, y))) ++end;
      out.push_back({x, end});
      x = end;
    }
    return out;
  }
  // A point on the screen in the middle of the outermost run (the figure's left, the view's
  // right) of the row a fraction of the figure's height down.
  std::pair<int, int> outermost(double fraction, bool right) {
    const int y = box.y + static_cast<int>(fraction * box.height);
    const auto r = runs(still, y);
    if (r.empty()) return {-1, -1};
    const auto& run = right ? r.back() : r.front();
    return {viewRect.x + (run.first + run.second) / 2, viewRect.y + y};
  }

  std::string jointShown();

  int zoom = 60;  // pixels of the Shift-drag that brings the camera closer
  TRect viewRect, box;
  TImage still;
};

// The joint the Joint control shows: the chosen item of its open list, as a screen reader
// reports it.
std::string GrabFigure::jointShown() {
  const auto combo = placeOf("Joint", "combo box");
  if (!combo) return "";
  const auto open = [&] {
    for (const TRect& p : desktop->popups()) {
      if (p.height > 20) return true;
    }
    return false;
  };
  desktop->click(combo->rect.centreX(), combo->rect.centreY());
  if (!waitUntil(open, 10)) return "";
  std::string shown;
  waitUntil(
      [&] {
        for (const TAccessible& item : openItems("Joint")) {
          if (item.selected) shown = item.name;
        }
        return !shown.empty();
      },
      20);
  desktop->tap(XK_Escape);
  waitUntil([&] { return !open(); }, 10);
  return shown;
}

TEST_F(GrabFigure, AClickPicksTheJointUnderThePointerAndEmptySpaceKeepsTheCamera) {
  ASSERT_TRUE(showTab("Character"));
  const struct {
    double row;
    const char* joint;
  } cases[] = {{0.27, "L_ARM1"}, {0.36, "L_ARM2"}};
  for (const auto& c : cases) {
    const auto [x, y] = outermost(c.row, false);
    ASSERT_GE(x, 0);
    desktop->click(x, y);
    const std::string title = std::string("Joint: Sim2 ") + c.joint;
    EXPECT_TRUE(waitUntil([&] { return desktop->title(window).find(title) != std::string::npos; }))
        << desktop->title(window);
    EXPECT_EQ(jointShown(), c.joint);
    screenshot(desktop->rect(window), std::string("picked-") + c.joint);
  }
  // The pick is drawn over the figure.
  EXPECT_GT(desktop->grab(viewRect).count(
                [](int r, int g, int b) { return r > 200 && g > 170 && g < 240 && b < 60; }),
            5)
      << "the picked joint is not highlighted";

  // A drag from empty space still moves the camera, and picks nothing.
  const TImage before = steadyView();
  desktop->drag(viewRect.x + 30, viewRect.y + 60, viewRect.x + 30, viewRect.y + 120);
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) > 200; }))
      << "a drag on empty space does not move the camera";
  EXPECT_NE(desktop->title(window).find("Joint: Sim2 L_ARM2"), std::string::npos);
}

TEST_F(GrabFigure, ADragTurnsTheJointAndOneUndoPutsThePictureBack) {
  ASSERT_TRUE(showTab("Character"));
  const auto [x, y] = outermost(0.36, false);
  desktop->click(x, y);
  ASSERT_TRUE(
      waitUntil([&] { return desktop->title(window).find("L_ARM2") != std::string::npos; }));
  const TImage picked = steadyView();
  EXPECT_FALSE(looksEnabled("Undo"));
  desktop->drag(x, y, x + 40, y - 30, 1, {}, 16);
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), picked) > 50; }))
      << "the drag does not turn the forearm";
  screenshot(desktop->rect(window), "forearm-turned");
  EXPECT_TRUE(waitUntil([&] { return looksEnabled("Undo"); }));
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), picked) == 0; }))
      << "one Undo does not put the picture back: " << differentPixels(viewImage(), picked);
  EXPECT_TRUE(waitUntil([&] { return !looksEnabled("Undo"); }))
      << "the drag made more than one undo step";
}

TEST_F(GrabFigure, ACtrlDragOfTheLeftHandReachesWithTheArm) {
  ASSERT_TRUE(showTab("Character"));
  const auto shoulder = outermost(0.18, false);
  const auto hand = outermost(0.42, false);
  ASSERT_GE(hand.first, 0);
  // Out to the side and up, within the arm's reach.
  const int tx = hand.first - 25, ty = hand.second - 35;
  desktop->drag(hand.first, hand.second, tx, ty, 1, {XK_Control_L}, 16);
  ASSERT_TRUE(waitUntil([&] { return desktop->title(window).find("L_HAND") != std::string::npos; }))
      << desktop->title(window);
  const TImage reached = steadyView();
  screenshot(desktop->rect(window), "hand-reached");
  // The hand is now under the pointer, and where it was there is none of the figure.
  const auto litAt = [&](const TImage& image, int sx, int sy) {
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx)
        n += lit(image.at(sx - viewRect.x + dx, sy - viewRect.y + dy));
    }
    return n;
  };
  EXPECT_GT(litAt(reached, tx, ty), 5) << "the hand did not come to the pointer";
  EXPECT_EQ(litAt(reached, hand.first, hand.second), 0) << "the hand stayed where it was";
  // The shoulder stays put, and so does the rest of the figure: its other half is drawn as
  // before.
  EXPECT_GT(litAt(reached, shoulder.first, shoulder.second), 5) << "the shoulder moved";
  const TRect otherHalf{box.x + box.width / 2, 0, viewRect.width - box.x - box.width / 2,
                        viewRect.height};
  EXPECT_EQ(differentPixels(still.crop(otherHalf), reached.crop(otherHalf)), 0);
}

// The pelvis goes down with the Joint control's "pelvis - translate" row, and the whole figure
// with "World  - translate": with "Pin feet" the knees bend and the feet keep their pixels;
// one Undo puts the picture back.
TEST_F(GrabFigure, PinnedFeetKeepTheirPixelsWhileThePelvisOrTheFigureMoves) {
  choose(menuPlace({"File", "Options", "Pin feet"}));
  waitForMenuBar();
  ASSERT_TRUE(showTab("Character"));
  const struct {
    int row;
    const char* moved;
  } cases[] = {{4, "pelvis"}, {0, "figure"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(chooseAt("Joint", c.row));
    const TImage before = steadyView();
    ASSERT_TRUE(keysOn("SliderJ2", XK_Up, 8, 50));
    ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) > 100; }))
        << "the " << c.moved << " does not move";
    const TImage after = steadyView();
    screenshot(desktop->rect(window), std::string(c.moved) + "-moved-feet-pinned");
    // The feet: the pixels of the red shoes, before and after.
    const auto shoe = [](const uint8_t* p) { return p[0] > 90 && p[1] < 50 && p[2] < 50; };
    int shoes = 0, moved = 0;
    for (int y = 0; y < before.height; ++y) {
      for (int x = 0; x < before.width; ++x) {
        const bool was = shoe(before.at(x, y)), is = shoe(after.at(x, y));
        shoes += was;
        moved += was != is;
      }
    }
    EXPECT_GT(shoes, 200) << "no shoes to be seen";
    EXPECT_LE(moved * 50, shoes) << moved << " of " << shoes << " shoe pixels moved with the "
                                 << c.moved;
    // The hips went down, and the head with them.
    EXPECT_GT(figureBox(after).y, box.y) << c.moved;
    ASSERT_TRUE(clickOn("Undo", "push button"));
    EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) == 0; }))
        << "one Undo does not put the " << c.moved << " back";
  }
}

}  // namespace
}  // namespace gui
