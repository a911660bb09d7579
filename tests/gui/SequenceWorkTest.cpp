// A sequence loaded on the Sequencing tab, as a user loads one: a screen reader reads the
// rows of the sequence's tree, and a long numbered capture of the sequence shows its
// progress in a dialog whose Cancel stops it, the pictures written so far kept whole.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Accessibility.h"
#include "TavorinSession.h"

namespace fs = std::filesystem;

namespace gui {
namespace {

// A walk, then a Wait, under the root of the Sim1 sequence.
constexpr const char* kWalkThenWait =
    "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 5 1 0 3 0 0\nN 4 1 3 2 0 0\nA a2o-walk\n|End\n"
    "|Start\nN 0 0 0 1 0 0\n|End\n|Start\nN 0 0 0 1 0 0\n|End\nSelected 0\n";

class SequenceWork : public TTavorinTest {
 protected:
  void SetUp() override {
    // A screen tall enough for the whole panel: its buttons show without scrolling.
    screenHeight = 1400;
    TGuiTest::SetUp();
    if (HasFatalFailure()) return;
    bus = std::make_unique<TAccessibilityBus>(desktop->displayName());
    if (!bus->ok()) GTEST_SKIP() << bus->error();
    extraEnvironment = bus->environment();
    openAsTallAsTheScreen();
    startTavorin();
  }

  void TearDown() override {
    if (HasFailure() && desktop) screenshot({0, 0, screenWidth, screenHeight}, "at-failure");
    TTavorinTest::TearDown();
  }

  std::optional<TAccessible> waitForObject(const std::function<bool(const TAccessible&)>& test) {
    std::optional<TAccessible> found;
    waitUntil([&] {
      for (const TAccessible& a : bus->objects("tavorin")) {
        if (a.onScreen() && test(a)) found = a;
      }
      return found.has_value();
    });
    return found;
  }

  bool clickOn(const std::string& name, const std::string& role) {
    const std::optional<TAccessible> found =
        waitForObject([&](const TAccessible& a) { return a.name == name && a.role == role; });
    if (!found) return false;
    desktop->click(found->rect.centreX(), found->rect.centreY());
    return true;
  }

  // The Sequencing tab, then its Load with the sequence file.
  void loadSequence() {
    sequenceFile = folder + "/walk.sps";
    std::ofstream(sequenceFile) << kWalkThenWait;
    if (bus->find("tavorin", "Sequencing", "page tab")) {
      ASSERT_TRUE(clickOn("Sequencing", "page tab"));
    } else {
      // A tab strip that shows its first tabs only: the first one clicked, then the arrow
      // keys move on.
      ASSERT_TRUE(clickOn("Lights/Camera", "page tab"));
      desktop->tap(XK_Right);
      desktop->tap(XK_Right);
    }
    ASSERT_TRUE(clickOn("Load", "push button")) << "no Sequencing tab";
    chooseInFileDialog("Open", sequenceFile);
    if (HasFatalFailure()) return;
    // Loaded: the tree shows its last row, and the window is back at rest.
    ASSERT_TRUE(bus->waitFor("tavorin", "Wait", "table cell")) << "the sequence did not load";
    desktop->grabSettled(window);
    desktop->activate(window);
  }

  // Types the text into the dialog of that title and takes it.
  void typeIntoDialog(const std::string& title, const std::string& text) {
    const std::optional<TWindow> dialog = dialogTitled(title);
    ASSERT_TRUE(dialog) << "no \"" << title << "\"";
    ASSERT_TRUE(desktop->activate(*dialog));
    desktop->grabSettled(*dialog);
    desktop->tap(XK_a, {XK_Control_L});
    desktop->type(text);
    desktop->tap(XK_Return);
    ASSERT_TRUE(desktop->waitUntilGone(*dialog)) << title << " stays open";
  }

  std::unique_ptr<TAccessibilityBus> bus;
  std::string sequenceFile;
};

// The number after the text's prefix, -1 when it does not begin so.
long long numberAfter(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0) return -1;
  return std::atoll(text.c_str() + prefix.size());
}

TEST_F(SequenceWork, AScreenReaderReadsTheRowsOfTheSequencesTree) {
  loadSequence();
  if (HasFatalFailure()) return;
  const std::optional<TAccessible> tree = bus->waitFor("tavorin", "Sequence");
  ASSERT_TRUE(tree) << "no tree named Sequence";
  // The rows, from the top, as a screen reader reads them: inside the tree, each once (the
  // bus may list the program's window more than once).
  const auto rows = [&] {
    std::map<int, TAccessible> found;
    for (const TAccessible& a : bus->objects("tavorin")) {
      const TRect& r = a.rect;
      if ((a.role == "table cell" || a.role == "tree item") && a.onScreen() &&
          r.x >= tree->rect.x && r.y >= tree->rect.y &&
          r.y + r.height <= tree->rect.y + tree->rect.height + 1) {
        found.emplace(r.y, a);
      }
    }
    std::vector<TAccessible> top;
    for (const auto& [y, a] : found) top.push_back(a);
    return top;
  };
  std::vector<TAccessible> shown;
  ASSERT_TRUE(waitUntil([&] { return (shown = rows()).size() == 2; }))
      << "the tree's rows read: " << shown.size();
  EXPECT_EQ(shown[0].name, "a2o-walk");
  EXPECT_EQ(shown[1].name, "Wait");
  EXPECT_LT(shown[0].rect.y, shown[1].rect.y);
  screenshot(tree->rect, "sequence-tree");
  // A click where the reader places a row selects that node: its type shows below.
  EXPECT_FALSE(bus->find("tavorin", "Change node type", "combo box"));
  desktop->click(shown[1].rect.centreX(), shown[1].rect.centreY());
  EXPECT_TRUE(bus->waitFor("tavorin", "Change node type", "combo box")) << "no node selected";
}

TEST_F(SequenceWork, ALongCaptureShowsItsProgressAndCancelKeepsThePicturesWritten) {
  loadSequence();
  if (HasFatalFailure()) return;
  const fs::path shots = fs::path(folder) / "shots";
  fs::create_directories(shots);
  choose(menuPlace({"File", "Screen Capture", "Half size..."}));
  chooseInFileDialog("Save As", (shots / "seq.bmp").string());
  // 99 seconds: 3000 pictures.
  typeIntoDialog("How many seconds of animation do you want?", "99");
  if (HasFatalFailure()) return;

  const std::optional<TWindow> progress = dialogTitled("Screen capture");
  ASSERT_TRUE(progress) << "no progress dialog";
  // The dialog counts the pictures as they are written.
  std::optional<TAccessible> frames = waitForObject(
      [](const TAccessible& a) { return numberAfter(a.name, "Frames written: ") >= 10; });
  ASSERT_TRUE(frames) << "the dialog counts no pictures";
  EXPECT_NE(frames->name.find(" of 3000"), std::string::npos) << frames->name;
  // And tells the disk space the whole capture takes: 3000 pictures of the first's size.
  const std::optional<TAccessible> space =
      waitForObject([](const TAccessible& a) { return a.name.rfind("Disk space: ", 0) == 0; });
  ASSERT_TRUE(space) << "no disk space shown";
  const double whole = 3000.0 * static_cast<double>(fs::file_size(shots / "seq0000.bmp"));
  const size_t of = space->name.rfind(" of ");
  ASSERT_NE(of, std::string::npos) << space->name;
  const double shown = std::atof(space->name.c_str() + of + 4);
  const std::string unit = space->name.substr(space->name.rfind(' ') + 1);
  const double scale = unit == "GB" ? 1024.0 * 1024 * 1024 : unit == "MB" ? 1024.0 * 1024 : 0;
  // Within the last digit shown.
  EXPECT_NEAR(shown * scale, whole, std::max(whole * 0.01, 0.05 * scale)) << space->name;
  screenshot(desktop->rect(*progress), "capture-progress");

  // Cancel: the dialog goes and no picture follows.
  ASSERT_TRUE(clickOn("Cancel", "push button"));
  ASSERT_TRUE(desktop->waitUntilGone(*progress)) << "the progress dialog stays";
  const auto pictures = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(shots)) n += entry.path().extension() == ".bmp";
    return n;
  };
  const int written = pictures();
  waitUntil([&] { return false; }, 1.5);
  EXPECT_EQ(pictures(), written) << "pictures were written after Cancel";
  EXPECT_GE(written, 10);
  EXPECT_LT(written, 3000);
  // Numbered from 0000 without a gap, each a whole picture: the size its header gives.
  const uintmax_t size = fs::file_size(shots / "seq0000.bmp");
  for (int n = 0; n < written; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "seq%04d.bmp", n);
    ASSERT_TRUE(fs::exists(shots / name)) << name;
    const std::string bytes = readFile((shots / name).string());
    ASSERT_GT(bytes.size(), 54u) << name;
    const uint32_t declared = static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8 |
                              static_cast<uint8_t>(bytes[4]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[5])) << 24;
    EXPECT_EQ(bytes.substr(0, 2), "BM") << name;
    EXPECT_EQ(declared, bytes.size()) << name;
    EXPECT_EQ(bytes.size(), size) << name;
  }
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace gui
