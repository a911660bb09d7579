// The real main window on the demo game folder: it starts, draws frames with the figure, and
// writes its files on closing (or not, with "Exit - &No save").
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "mesh/Bitmap.h"
#include "panel/ui/ControlPanel.h"
#include "platform/Settings.h"
#include "render/ui/SimFrame.h"
#include "shell/CommandTable.h"
#include "shell/ui/MainFrame.h"

namespace fs = std::filesystem;

namespace {

// Runs the window system's events until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, int seconds = 20) {
  // The tests run outside wxWidgets' main loop, so a loop of their own is made the active one for
  // as long as the pumping lasts.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    while (loop.Pending()) loop.Dispatch();
    // Dispatch handles the window system's events only; queued wx events and idle work, which
    // includes deleting closed windows, have to be driven by hand.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) return true;
    wxMilliSleep(2);
  }
  // Asks once more after the deadline, so a condition met during the last pause still counts.
  return done();
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a folder of its own, named by process and test, with a program folder and a
// separate settings folder. The tests open the window with open(), look at its state, and end it
// through closeAndWait() before they read the files it wrote.
class ShellMainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavorin-window-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    // The game data is linked, not copied; remove_all() in TearDown deletes the link and leaves
    // the demo folder alone.
    fs::create_directory_symlink(fs::path(TAVORIN_DEMO_DIR) / "GameData",
                                 root_ / "program" / "GameData");
    platform::setSettingsFolder((root_ / "config").string());
  }
  void TearDown() override {
    platform::setSettingsFolder("");
    fs::remove_all(root_);
  }

  // Opens the main window and runs it until the figures are dressed and frames are drawn.
  CMainFrame* open() {
    auto* frame = new CMainFrame((root_ / "program").string());
    if (!frame->CreateClient()) return nullptr;
    frame->Show(true);
    // The result of the wait is not looked at: after 20 seconds the frame is returned as it is,
    // and the tests check its state themselves.
    pumpUntil([&] { return !frame->World().scanPending && frame->View()->FramesDrawn() > 10; });
    return frame;
  }

  // Runs until the frame is gone.
  void closeAndWait(const std::function<void()>& close) {
    // A closed top-level window is deleted later, from idle processing, so the events must go on
    // running until wxWidgets lists no window. The frame pointer must not be used after this.
    bool gone = false;
    close();
    pumpUntil([&] {
      gone = wxTopLevelWindows.GetCount() == 0;
      return gone;
    });
    ASSERT_TRUE(gone);
  }

  fs::path workspace() { return root_ / "program" / "Tavorin7.ind"; }
  fs::path settings() { return root_ / "config" / "Tavorin7.ini"; }

  fs::path root_;
};

TEST_F(ShellMainWindow, StartsDrawsTheFigureAndSavesOnClose) {
  CMainFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  CSimFrame* view = frame->View();
  EXPECT_GT(view->FramesDrawn(), 10);
  EXPECT_TRUE(frame->TimerRunning());
  EXPECT_FALSE(frame->World().scanPending);
  EXPECT_EQ(frame->ControlPanel()->GetSize().x, CMainFrame::kPanelWidth);
  EXPECT_EQ(frame->GetTitle().ToStdString(), "Tavorin v9.04: Library- <unnamed library>");

  // The statistics line comes into the title once a second passes.
  view->setStatistics(true);
  pumpUntil([&] { return frame->GetTitle().Find(" fps [") != wxNOT_FOUND; }, 5);
  EXPECT_NE(frame->GetTitle().Find("    << "), wxNOT_FOUND);

  // The next frame is captured: the figure stands out of the black background.
  const fs::path shot = root_ / "shot.bmp";
  view->requestCapture(shot.string(), false);
  pumpUntil([&] { return fs::exists(shot); }, 5);
  COGLBitmap picture;
  // A null result means that the picture was read; anything else fails here.
  ASSERT_EQ(picture.readFile(shot.string()), nullptr);
  int lit = 0;
  for (int y = 0; y < picture.rows(); ++y) {
    // Steps by rowBytes() and not by three times the width, since bitmap rows can carry padding.
    const uint8_t* row = picture.pixels() + y * picture.rowBytes();
    for (int x = 0; x < picture.width(); ++x)
      lit += row[3 * x] + row[3 * x + 1] + row[3 * x + 2] > 60;
  }
  // A pixel counts as lit when its three bytes add up to more than 60: 20 + 20 + 20 does not
  // count, 21 + 20 + 20 does.
  EXPECT_GT(lit, 200);

  closeAndWait([&] { frame->Close(); });
  const std::string text = readText(workspace());
  EXPECT_NE(text.find("<camera>"), std::string::npos);
  EXPECT_NE(text.find("<frame>\n0 0\n"), std::string::npos);
  // The default of -1 makes a missing key fail these checks, since it is neither above 0 nor equal
  // to 0.
  EXPECT_GT(platform::getPrivateProfileInt("Frame", "W", -1, "Tavorin7.ini"), 0);
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "M", -1, "Tavorin7.ini"), 0);
  EXPECT_EQ(platform::getPrivateProfileInt("Texture", "View", -1, "Tavorin7.ini"), 0);
  // The FAR cache file for the next start.
  EXPECT_GT(fs::file_size(root_ / "program" / "TavorinFARdata.fdf"), 100u);
}

TEST_F(ShellMainWindow, ExitNoSaveWritesNothing) {
  CMainFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  // Sends the menu command straight to the frame's handler, so no menu has to be opened on the
  // display.
  wxCommandEvent exitNoSave(wxEVT_MENU, command::kExitNoSave);
  closeAndWait([&] { frame->GetEventHandler()->ProcessEvent(exitNoSave); });
  EXPECT_FALSE(fs::exists(workspace()));
  EXPECT_FALSE(fs::exists(settings()));
  EXPECT_FALSE(fs::exists(root_ / "program" / "TavorinFARdata.fdf"));
}

TEST_F(ShellMainWindow, ClosingWhileMinimisedClosesNormallyWithTheSaves) {
  CMainFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  frame->Iconize(true);
  // The condition never holds, so this simply runs events for one second and gives the minimising
  // time to take effect.
  pumpUntil([] { return false; }, 1);
  closeAndWait([&] { frame->Close(); });
  EXPECT_TRUE(fs::exists(workspace()));
  EXPECT_GT(platform::getPrivateProfileInt("Frame", "W", -1, "Tavorin7.ini"), 0);
}

TEST_F(ShellMainWindow, StoredPlacementAndWorkspaceAreRestored) {
  // SetUp only names the settings folder; it has to exist before the stream below can create the
  // file in it. Both files must be written before open(), which is where the window picks them up.
  fs::create_directories(root_ / "config");
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the window starts.
  std::ofstream(settings()) << "[Frame]\nX=40\nY=30\nW=700\nH=500\n";
  std::ofstream(workspace()) << "<frame>\n6 16\n</frame>\n<camera>\nSelect  255\n</camera>\n";
  CMainFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetSize().x, 700);
  EXPECT_EQ(frame->View()->Options().value[6], 16);
  EXPECT_EQ(frame->World().StageColour(false), 255u);
  closeAndWait([&] { frame->Close(); });
  // The restored values must also survive the next save: option 6 and the colour are looked for
  // again in the file written on closing.
  const std::string text = readText(workspace());
  EXPECT_NE(text.find("6 16\n"), std::string::npos);
  EXPECT_NE(text.find("Select  255\n"), std::string::npos);
}

}  // namespace
