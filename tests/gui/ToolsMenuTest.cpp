// The "Tools" menu as a user meets it: between "Import/Export" and "Help", six items, the
// onion skin a check item that is off until chosen, and a pose mirrored from the menu.
#include "TavorinSession.h"

namespace gui {
namespace {

using ToolsMenu = TTavorinTest;

constexpr size_t kToolsMenu = 6;

// Dark pixels of a menu's row: the item's text and, when checked, its mark.
int ink(const TImage& image) {
  return image.count([](int r, int g, int b) { return r + g + b < 300; });
}

TEST_F(ToolsMenu, OnionSkinIsACheckItemOffUntilChosen) {
  std::optional<TRect> menu = openMenuAt(kToolsMenu);
  ASSERT_TRUE(menu) << "no Tools menu";
  const TRect frame = desktop->rect(window);
  screenshot({frame.x, frame.y, frame.width, menu->y + menu->height - frame.y}, "tools-menu");
  std::vector<TRect> items = menuItems(*menu);
  // "Mirror Pose", "Mirror Animation", "Loop Seam...", "Blend Pose...", "Onion Skin",
  // "Onion Skin Frames...".
  ASSERT_EQ(items.size(), 6u);
  const TRect row{menu->x + 3, items[4].y - 2, menu->width - 6, items[4].height + 4};
  const int unchecked = ink(desktop->grab(row));
  desktop->click(items[4].centreX(), items[4].centreY());
  ASSERT_TRUE(noMenuOpen());

  menu = openMenuAt(kToolsMenu);
  ASSERT_TRUE(menu);
  items = menuItems(*menu);
  ASSERT_EQ(items.size(), 6u);
  const TRect again{menu->x + 3, items[4].y - 2, menu->width - 6, items[4].height + 4};
  screenshot({frame.x, frame.y, frame.width, menu->y + menu->height - frame.y}, "onion-checked");
  EXPECT_GT(ink(desktop->grab(again)), unchecked + 10) << "no check mark by Onion Skin";
  desktop->tap(XK_Escape);
  ASSERT_TRUE(noMenuOpen());
}

TEST_F(ToolsMenu, MirrorPoseKeepsTheStandingFigure) {
  // The figure stands in its rest pose, its own mirror image.
  const int before = litPixels();
  const std::optional<TRect> menu = openMenuAt(kToolsMenu);
  ASSERT_TRUE(menu) << "no Tools menu";
  const std::vector<TRect> items = menuItems(*menu);
  ASSERT_EQ(items.size(), 6u);
  desktop->click(items[0].centreX(), items[0].centreY());
  ASSERT_TRUE(noMenuOpen());
  ASSERT_TRUE(waitUntil([&] { return litPixels() > 200; }));
  EXPECT_NEAR(litPixels(), before, before / 20 + 5);
  screenshot(desktop->rect(window), "mirrored-rest-pose");
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace gui
