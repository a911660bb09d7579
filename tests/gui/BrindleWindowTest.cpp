// Brindle's dialog as a user meets it under a window manager: all of its text shows, and
// "Process" lets the user choose a folder, which is then walked and its resources renamed.
#include <X11/keysym.h>

#include <filesystem>

#include "GuiHarness.h"
#include "renamer/ResourceBuilder.h"

namespace fs = std::filesystem;

namespace gui {
namespace {

constexpr const char* kCaption = "TheSims2 Resource File Renamer";

class BrindleWindow : public TGuiTest {
 protected:
  void SetUp() override {
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(start("brindle", "").started());
    const auto shown = desktop->waitForTitle(kCaption, kStartTimeout);
    ASSERT_TRUE(shown) << "no dialog";
    dialog = *shown;
    ASSERT_TRUE(desktop->activate(dialog));
  }

  TWindow dialog = 0;
};

TEST_F(BrindleWindow, ShowsAllOfItsTextWithMargins) {
  const TImage last = desktop->grabSettled(dialog);
  screenshot(desktop->rect(dialog), "dialog");
  const std::vector<TRect> lines = last.inkLines(2);
  ASSERT_GE(lines.size(), 4u) << "three lines of text and the controls";
  // The third line holds 99 characters after its indent, the first 74: cut short, the third
  // line is hardly wider than the first.
  EXPECT_GT(lines[2].width, lines[0].width * 99 / 74 * 95 / 100)
      << "the third line is cut: " << lines[2] << " against " << lines[0];
  for (const TRect& line : lines) {
    EXPECT_GE(line.x, 4) << "no margin on the left of " << line;
    EXPECT_LE(line.x + line.width, last.width - 4) << "no margin on the right of " << line;
  }
}

TEST_F(BrindleWindow, ProcessWalksAFolderChosenWithTheFolderChooser) {
  // The chosen folder holds only a subfolder: a file dialog could not choose it.
  const fs::path chosen = fs::path(root()) / "extracted";
  brindle_test::writeBytes(chosen / "sub" / "00001.6tx", brindle_test::texture("wall_txtr"));

  const TRect process = [&] {
    // "Process" is the last thing on the controls' line, at the right.
    const TImage shown = desktop->grabSettled(dialog);
    const std::vector<TRect> lines = shown.inkLines(2);
    const TRect controls = lines.empty() ? TRect{} : lines.back();
    const TRect d = desktop->rect(dialog);
    return TRect{d.x + controls.x + controls.width - 40, d.y + controls.y, 30, controls.height};
  }();
  desktop->click(process.centreX(), process.centreY());
  const auto chooser = desktop->waitForTitle("Navigate to required folder - then click Open");
  ASSERT_TRUE(chooser) << "no folder chooser";
  ASSERT_TRUE(desktop->activate(*chooser));
  // The user types the folder's location, drops the chooser's completion (a "/" after it)
  // and takes the folder with Enter.
  desktop->tap(XK_l, {XK_Control_L});
  desktop->type(chosen.string());
  desktop->grabSettled(*chooser);
  waitUntil([&] { return false; }, 0.5);
  desktop->grabSettled(*chooser);
  desktop->tap(XK_Delete);
  screenshot(desktop->rect(*chooser), "chooser");
  desktop->tap(XK_Return);
  ASSERT_TRUE(desktop->waitUntilGone(*chooser)) << "the chooser did not take the folder";
  EXPECT_TRUE(waitUntil([&] { return fs::exists(chosen / "sub" / "wall.txtr"); }))
      << "the folder's resource was not renamed";
  EXPECT_FALSE(fs::exists(chosen / "sub" / "00001.6tx"));

  // The dialog stays for further folders; the close box ends the program.
  desktop->requestClose(dialog);
  EXPECT_EQ(program->waitForExit(), 0);
}

}  // namespace
}  // namespace gui
