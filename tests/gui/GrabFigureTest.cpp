// Posing by grabbing the figure in the 3D view, as a user does it with the mouse: a click picks
// the joint under the pointer (the Joint control and the title name it), a drag turns it and
// one Undo puts the picture back, a Ctrl-drag of the left hand reaches with the arm, and "Pin
// feet" keeps the feet where they stand while the pelvis or the whole figure moves.
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

  // A drag on empty space of the view by (dx, dy) from (x, y) with the keys held moves the
  // camera; afterwards the picture and the figure's box are taken again.
  void cameraDrag(int x, int y, int dx, int dy, std::initializer_list<TKeySym> keys,
                  const char* what) {
    const TImage before = steadyView();
    desktop->drag(viewRect.x + x, viewRect.y + y, viewRect.x + x + dx, viewRect.y + y + dy, 1, keys,
                  24);
    ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), before) > 300; }))
        << "the camera does not " << what;
    still = steadyView();
    box = figureBox(still);
  }

  // Closer to the figure: a Shift-drag to the right zooms the camera in; a plain drag upwards
  // lowers it.
  void zoomIn(int pixels) {
    cameraDrag(20, 20, pixels, 0, {XK_Shift_L}, "zoom");
    cameraDrag(20, 300, 0, -50, {}, "move down");
    ASSERT_GT(box.height, 100) << "the figure is too small to grab";
  }

  // Turns the camera about the figure: a Ctrl-drag sideways.
  void turnCamera(int pixels) { cameraDrag(20, 20, pixels, 0, {XK_Control_L}, "turn"); }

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

  // How many of the 5 by 5 pixels about a screen point show the figure.
  int litAt(const TImage& image, int sx, int sy) const {
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = sx - viewRect.x + dx, y = sy - viewRect.y + dy;
        if (x >= 0 && y >= 0 && x < image.width && y < image.height) n += lit(image.at(x, y));
      }
    }
    return n;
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
  EXPECT_GT(litAt(reached, tx, ty), 5) << "the hand did not come to the pointer";
  EXPECT_EQ(litAt(reached, hand.first, hand.second), 0) << "the hand stayed where it was";
  // The shoulder stays put, and so does the rest of the figure: its other half is drawn as
  // before.
  EXPECT_GT(litAt(reached, shoulder.first, shoulder.second), 5) << "the shoulder moved";
  const TRect otherHalf{box.x + box.width / 2, 0, viewRect.width - box.x - box.width / 2,
                        viewRect.height};
  EXPECT_EQ(differentPixels(still.crop(otherHalf), reached.crop(otherHalf)), 0);

  // Seen from the side, a reach forwards and up bends the elbow the way an arm bends: the
  // elbow drops below the line from the shoulder to the hand and nothing of the arm stands
  // above it, where an elbow bent backwards would be.
  ASSERT_TRUE(clickOn("Undo", "push button"));
  ASSERT_TRUE(waitUntil([&] { return litAt(viewImage(), hand.first, hand.second) > 5; }))
      << "Undo does not put the arm back";
  turnCamera(112);
  ASSERT_LT(box.width * 5, box.height * 2) << "the camera does not show the figure's side";
  // The figure's front: where its shoes point, away from its trousers.
  const auto shoe = [](const uint8_t* p) { return p[0] > 90 && p[1] < 50 && p[2] < 50; };
  const auto trousers = [](const uint8_t* p) {
    return p[0] > 20 && p[0] < 70 && std::abs(p[0] - p[2]) < 8 && std::abs(p[0] - p[1]) < 8;
  };
  const auto skin = [](const uint8_t* p) {
    return p[0] > 150 && p[1] > 110 && p[2] > 90 && p[0] - p[2] > 40;
  };
  const auto centre = [&](auto colour, int fromRow, int toRow) {
    long sx = 0, sy = 0, n = 0;
    for (int y = fromRow; y < toRow; ++y) {
      for (int x = box.x; x < box.x + box.width; ++x) {
        if (!colour(still.at(x, y))) continue;
        sx += x, sy += y, ++n;
      }
    }
    return n < 10 ? std::pair<int, int>{-1, -1}
                  : std::pair<int, int>{static_cast<int>(sx / n), static_cast<int>(sy / n)};
  };
  const int bottom = box.y + box.height;
  const auto shoes = centre(shoe, bottom - box.height / 8, bottom);
  const auto legs = centre(trousers, bottom - box.height / 4, bottom - box.height / 8);
  ASSERT_GE(shoes.first, 0);
  ASSERT_GE(legs.first, 0);
  const int forwards = shoes.first > legs.first ? 1 : -1;
  // The near hand hangs at the side; the shoulder is the middle of the body at its height.
  const auto side = centre(skin, box.y + box.height / 2, box.y + box.height * 4 / 5);
  ASSERT_GE(side.first, 0) << "no hand to be seen";
  const int shoulderY = box.y + box.height / 5;
  const auto top = runs(still, shoulderY);
  ASSERT_FALSE(top.empty());
  const double sx = viewRect.x + (top.front().first + top.back().second) / 2.0,
               sy = viewRect.y + shoulderY;
  const int hx = viewRect.x + side.first, hy = viewRect.y + side.second;
  const double arm = std::hypot(hx - sx, hy - sy);
  // Forwards and up, within reach.
  const int fx = hx + forwards * static_cast<int>(arm * 0.45),
            fy = hy - static_cast<int>(arm * 0.45);
  const TImage side0 = steadyView();
  desktop->drag(hx, hy, fx, fy, 1, {XK_Control_L}, 16);
  ASSERT_TRUE(waitUntil([&] { return differentPixels(viewImage(), side0) > 100; }))
      << "the side view does not change";
  const TImage bent = steadyView();
  screenshot(desktop->rect(window), "elbow-bent");
  EXPECT_GT(litAt(bent, fx, fy), 5) << "the hand did not come to the pointer";
  // Where the elbow goes: to one side of the line from the shoulder to the hand, by what the
  // two bones of the arm leave over. Bent the right way it is below the line, and the side
  // towards the front and up, where an elbow bent backwards would stand, shows nothing of the
  // arm; the other side shows the arm.
  const double dx = fx - sx, dy = fy - sy, d = std::hypot(dx, dy);
  const double off = std::sqrt(std::max(arm * arm / 4 - d * d / 4, 0.0));
  double nx = dy / d, ny = -dx / d;  // across the line, towards the front and up
  if (nx * forwards < 0) nx = -nx, ny = -ny;
  int shown[2] = {0, 0}, area = 0;
  for (int y = 0; y < bent.height; ++y) {
    for (int x = 0; x < bent.width; ++x) {
      const double px = viewRect.x + x - sx, py = viewRect.y + y - sy;
      const double along = (px * dx + py * dy) / (d * d), across = px * nx + py * ny;
      if (along < 0.25 || along > 0.85 || std::abs(across) < 8 || std::abs(across) > off) continue;
      area += across > 0;
      shown[across > 0 ? 0 : 1] += lit(bent.at(x, y)) ? 1 : 0;
    }
  }
  ASSERT_GT(area, 100);
  EXPECT_LT(shown[0] * 20, area)
      << shown[0] << " pixels of the arm above the line: the elbow is bent backwards";
  EXPECT_GT(shown[1] * 5, area) << "nothing of the arm below the line";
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
