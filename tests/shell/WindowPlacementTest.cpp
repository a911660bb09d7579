// The stored window placement kept on the screen.
#include <gtest/gtest.h>

#include "shell/WindowPlacement.h"

namespace {

TEST(ShellWindowPlacement, StoredPlacementStaysOnTheScreen) {
  struct Case {
    TWindowRect stored, placed;
  } cases[] = {
      {{100, 100, 756, 576}, {100, 100, 756, 576}},
      {{300, 50, 5000, 576}, {0, 50, 1024, 576}},    // wider than the screen: at left 0
      {{900, 700, 400, 300}, {624, 488, 400, 300}},  // pushed back onto the screen
      {{-50, -20, 400, 300}, {0, 0, 400, 300}},
      {{0, 0, 800, 2000}, {0, 0, 800, 788}},  // screen height plus the caption
  };
  for (const Case& c : cases) {
    const TWindowRect r = placeOnScreen(c.stored, 1024, 768, 20);
    EXPECT_EQ(r.x, c.placed.x);
    EXPECT_EQ(r.y, c.placed.y);
    EXPECT_EQ(r.width, c.placed.width);
    EXPECT_EQ(r.height, c.placed.height);
  }
}

}  // namespace
