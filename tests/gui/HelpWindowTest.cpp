// Help on a machine without a web browser: our guide in a window of the program's own, read
// as the HTML it is, and no error box.
#include <X11/keysym.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "TavorinSession.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

// Without a web browser, Help shows our guide in a window of the program's own, and no error.
class HelpWithoutABrowser : public TTavorinTest {
 protected:
  void SetUp() override {
    empty_ = fs::temp_directory_path() / ("tavorin-no-browser-" + std::to_string(getpid()));
    fs::create_directories(empty_);
    extraEnvironment = {"PATH=" + empty_.string(), "BROWSER="};
    TTavorinTest::SetUp();
  }
  void TearDown() override {
    TTavorinTest::TearDown();
    std::error_code ec;
    fs::remove_all(empty_, ec);
  }
  fs::path empty_;
};

TEST_F(HelpWithoutABrowser, ShowsTheGuideInAWindowOfItsOwn) {
  const fs::path built = fs::path(TAVORIN_BIN_DIR) / "Help";
  ASSERT_TRUE(fs::exists(built / "operations1.htm"));
  fs::copy(built, fs::path(folder) / "Help", fs::copy_options::recursive);
  ASSERT_TRUE(desktop->activate(window));
  desktop->tap(XK_h, {XK_Alt_L});
  ASSERT_TRUE(waitUntil([&] { return !desktop->popups().empty(); }));
  desktop->tap(XK_h);  // "&Help"
  const auto guide = desktop->waitForTitle("Tavorin: operations");
  ASSERT_TRUE(guide) << "no guide window; see "
                     << screenshot({0, 0, screenWidth, screenHeight}, "no-guide");
  EXPECT_FALSE(desktop->waitForTitle("Help error", 1));
  const TImage page = desktop->grabSettled(*guide);
  EXPECT_GT(page.count([](int r, int g, int b) { return r + g + b < 200; }), 200)
      << "the guide shows no text";
  screenshot(desktop->rect(*guide), "guide");
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace gui
