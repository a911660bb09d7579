// Tavorin's main window as a user and a window manager meet it: the menus open with a click,
// the accelerators work, drags in the view move the camera, the close request ends the program
// with its files written, and "Exit - No save" ends it without.
#include <filesystem>
#include <functional>
#include <regex>

#include "TavorinSession.h"

namespace fs = std::filesystem;

namespace gui {
namespace {

using TavorinWindow = TTavorinTest;

// The menu bar's popups, from left to right.
constexpr int kMenuCount = 8;  // "&Tools" before "&Help"

TEST_F(TavorinWindow, StartsWithItsIconAndDrawsTheFigure) {
  // The title drops the loading note once the loading frames are drawn.
  EXPECT_TRUE(waitUntil([&] {
    return desktop->title(window) == std::string(kTitle) + " <unnamed library>";
  })) << desktop->title(window);
  screenshot(desktop->rect(window), "window");
  // The program's own icon: a blue disc with the figure, in pictures of width × height ARGB
  // values after their size; the window system's stand-in has no such blue.
  const std::vector<long> icon = desktop->numbers(window, "_NET_WM_ICON");
  std::vector<long> sizes;
  bool blueDisc = false;
  for (size_t at = 0; at + 2 <= icon.size();) {
    const long w = icon[at], h = icon[at + 1];
    if (w <= 0 || h <= 0 || at + 2 + w * h > icon.size()) break;
    sizes.push_back(w);
    long blue = 0;
    for (long i = 0; i < w * h; ++i) {
      const unsigned long argb = static_cast<unsigned long>(icon[at + 2 + i]);
      const int a = argb >> 24 & 255, r = argb >> 16 & 255, b = argb & 255;
      blue += a > 128 && b > r + 80;
    }
    blueDisc = blueDisc || blue * 2 > w * h;
    at += 2 + w * h;
  }
  EXPECT_TRUE(blueDisc) << "the main window lacks the program's icon; icon sizes: "
                        << ::testing::PrintToString(sizes);
}

TEST_F(TavorinWindow, EveryMenuOpensWithAClick) {
  const std::vector<TRect> titles = menuTitles();
  ASSERT_EQ(titles.size(), static_cast<size_t>(kMenuCount)) << "the menu bar's titles";
  for (size_t i = 0; i < titles.size(); ++i) {
    const std::optional<TRect> menu = openMenu(titles[i]);
    ASSERT_TRUE(menu) << "menu " << i << " did not open";
    // The menu and the window above which it opened.
    const TRect frame = desktop->rect(window);
    const int right = std::max(frame.x + frame.width, menu->x + menu->width);
    const int bottom = std::max(frame.y + frame.height, menu->y + menu->height);
    screenshot({frame.x, frame.y, right - frame.x, bottom - frame.y}, "menu" + std::to_string(i));
    desktop->tap(XK_Escape);
    ASSERT_TRUE(noMenuOpen()) << "menu " << i << " stayed open";
  }
}

TEST_F(TavorinWindow, F1OpensTheAboutBoxAndControlQIsNoExitKey) {
  // GTK's stock key for quitting is not in the accelerator table: the program stays.
  desktop->tap(XK_q, {XK_Control_L});
  desktop->tap(XK_F1);
  const std::optional<TWindow> about = desktop->waitForTitle("Tavorin");
  ASSERT_TRUE(about) << "no about box";
  screenshot(desktop->rect(*about), "about");
  EXPECT_TRUE(program->running());
  desktop->activate(*about);
  desktop->tap(XK_Return);
  EXPECT_TRUE(desktop->waitUntilGone(*about));
  EXPECT_TRUE(program->running());
}

TEST_F(TavorinWindow, DragsInTheViewMoveTheCamera) {
  const TRect v = view();
  const int x = v.x + v.width / 3, y = v.y + v.height / 3;
  // A plain drag lifts (height + 2·dy), a Ctrl drag turns (direction − 3·dx, elevation −
  // 3·dy), a Shift drag zooms (distance − 2·r while moving right).
  const TImage before = desktop->grabSettled(v);
  desktop->drag(x, y, x, y + 60);
  desktop->drag(x + 50, y, x + 70, y + 10, 1, {XK_Control_L});
  desktop->drag(x, y + 50, x + 30, y + 90, 1, {XK_Shift_L});
  // The view shows the figure from the new camera.
  EXPECT_TRUE(waitUntil([&] { return desktop->grab(v).rgb != before.rgb; }));
  screenshot(desktop->rect(window), "after-drags");
  desktop->requestClose(window);
  ASSERT_EQ(program->waitForExit(), 0);
  const std::optional<TLightRecord> camera = lightRecord(0);
  ASSERT_TRUE(camera) << readFile(workspaceFile());
  EXPECT_EQ(camera->height, 450 + 120);
  EXPECT_EQ(camera->direction, 111 - 60);
  EXPECT_EQ(camera->elevation, 333 - 30);
  EXPECT_EQ(camera->distance, 150 - 100);
}

TEST_F(TavorinWindow, CloseRequestEndsTheProgramWithItsFilesWritten) {
  desktop->requestClose(window);
  ASSERT_EQ(program->waitForExit(), 0) << "the close request did not end the program";
  const std::string workspace = readFile(workspaceFile());
  EXPECT_NE(workspace.find("<camera>"), std::string::npos) << workspace;
  EXPECT_NE(workspace.find("<frame>"), std::string::npos) << workspace;
  const std::string settings = readFile(settingsFile());
  EXPECT_NE(settings.find("[Frame]"), std::string::npos) << settings;
  EXPECT_TRUE(std::regex_search(settings, std::regex("W=[1-9]"))) << settings;
}

TEST_F(TavorinWindow, ExitNoSaveEndsTheProgramWritingNothing) {
  std::vector<TRect> items;
  ASSERT_NO_FATAL_FAILURE(openFileMenu(items));
  desktop->click(items[5].centreX(), items[5].centreY());
  ASSERT_EQ(program->waitForExit(), 0) << "the program did not end";
  EXPECT_FALSE(fs::exists(workspaceFile()));
  EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(TavorinWindow, ExitClosesLikeTheCloseRequest) {
  std::vector<TRect> items;
  ASSERT_NO_FATAL_FAILURE(openFileMenu(items));
  desktop->click(items[6].centreX(), items[6].centreY());  // "E&xit"
  ASSERT_EQ(program->waitForExit(), 0) << "the program did not end";
  EXPECT_NE(readFile(workspaceFile()).find("<camera>"), std::string::npos);
  EXPECT_NE(readFile(settingsFile()).find("[Frame]"), std::string::npos);
}

// The size in the statistics line of the title, "... fps [WxH] ...".
std::optional<std::pair<int, int>> shownSize(const std::string& title) {
  std::smatch m;
  if (!std::regex_search(title, m, std::regex(R"( fps \[(\d+)x(\d+)\])"))) return std::nullopt;
  return std::make_pair(std::stoi(m[1]), std::stoi(m[2]));
}

TEST_F(TavorinWindow, ShowBlendIsCheckedAndStatisticsFollowTheViewSize) {
  const std::optional<TRect> options = openAt(menuPlace({"File", "Options"}));
  ASSERT_TRUE(options) << "no Options menu";
  // "Show &Blend" (checked: the blend switch is on), "Show &Stats", ...
  screenshot(*options, "options-menu");
  const std::vector<TRect> items = menuItems(*options);
  ASSERT_GE(items.size(), 3u);
  // The check boxes before the texts: "Show &Blend" is checked, "Show &directories in
  // droplist" (both disabled in this build) is not.
  auto boxInk = [&](const TRect& item) {
    const TImage box = desktop->grab({item.x, item.y - 2, 18, item.height + 4});
    return box.count([](int r, int g, int b) { return r + g + b < 3 * 200; });
  };
  EXPECT_GT(boxInk(items[0]), boxInk(items[2]) + 8) << "Show Blend is not checked";
  desktop->click(items[1].centreX(), items[1].centreY());
  ASSERT_TRUE(waitUntil([&] { return shownSize(desktop->title(window)).has_value(); }))
      << desktop->title(window);
  auto shownIsViewSize = [&] {
    const auto shown = shownSize(desktop->title(window));
    const TRect v = view();
    return shown && shown->first == v.width && shown->second == v.height;
  };
  EXPECT_TRUE(waitUntil(shownIsViewSize)) << desktop->title(window) << " view " << view();

  const TRect before = view();
  desktop->requestMaximise(window);
  ASSERT_TRUE(waitUntil([&] { return view().width > before.width + 100; })) << view();
  EXPECT_TRUE(waitUntil(shownIsViewSize)) << desktop->title(window) << " view " << view();
  screenshot(desktop->rect(window), "maximised");

  // The sash lies just left of the view; it moves both ways.
  const TRect wide = settledView();
  // A loaded machine may miss a drag's press: the user drags again.
  auto dragged = [&](int from, int to, const std::function<bool()>& moved) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      desktop->drag(from, wide.centreY(), to, wide.centreY());
      if (waitUntil(moved, kTimeout / 3)) return true;
    }
    return false;
  };
  ASSERT_TRUE(dragged(wide.x - 3, wide.x + 97, [&] { return view().width < wide.width - 50; }))
      << view();
  EXPECT_TRUE(waitUntil(shownIsViewSize)) << desktop->title(window) << " view " << view();
  const TRect narrow = settledView();
  ASSERT_TRUE(dragged(narrow.x - 3, narrow.x - 153, [&] {
    return view().width > narrow.width + 100;
  })) << view();
  EXPECT_TRUE(waitUntil(shownIsViewSize)) << desktop->title(window) << " view " << view();
  screenshot(desktop->rect(window), "sash-dragged");
}

}  // namespace
}  // namespace gui
