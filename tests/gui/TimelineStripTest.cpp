// The timeline strip under the 3D view as an animator meets it, at the window's default size on
// ordinary screens: with a keyframe animation loaded it shows the keys, the play/pause button
// pauses, a key dragged along the strip moves to the frame it is dropped on (its mark there, the
// frame and time shown, the figure in the key's pose), and one Undo puts the key back.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PanelSession.h"

namespace gui {
namespace {

using TScreen = std::pair<int, int>;

class TimelineStrip : public TPanelTest, public ::testing::WithParamInterface<TScreen> {
 protected:
  void SetUp() override {
    screenWidth = GetParam().first;
    screenHeight = GetParam().second;
    TPanelTest::SetUp();
  }

  // The centres of the key marks on the strip, from the left: diamonds of the keys' blue, or
  // the chosen key's orange, in the strip's lower half (the current frame's line alone is
  // too thin for a mark).
  std::vector<int> keyMarks() {
    const TImage image = desktop->grab(strip);
    std::vector<bool> marked(static_cast<size_t>(image.width), false);
    const auto near = [](const uint8_t* p, int r, int g, int b) {
      return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 40;
    };
    for (int y = image.height / 2; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.at(x, y);
        // The current frame's red line may cross a mark.
        if (near(p, 30, 100, 220) || near(p, 255, 140, 0) || near(p, 220, 30, 30)) {
          marked[static_cast<size_t>(x)] = true;
        }
      }
    }
    std::vector<int> centres;
    for (int x = 0; x < image.width;) {
      if (!marked[static_cast<size_t>(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < image.width && marked[static_cast<size_t>(end)]) ++end;
      // A diamond is about 12 pixels wide; a stray pixel of text is not a mark.
      if (end - x >= 5) centres.push_back(strip.x + (x + end - 1) / 2);
      x = end;
    }
    return centres;
  }

  // Whether the marks stand at those frames, frame f being at x(f).
  bool marksAt(const std::vector<int>& frames) {
    const std::vector<int> marks = keyMarks();
    if (marks.size() != frames.size()) return false;
    for (size_t i = 0; i < marks.size(); ++i) {
      if (std::abs(marks[i] - xOf(frames[i])) > 2) return false;
    }
    return true;
  }

  int xOf(int frame) const { return first + ((last - first) * frame * 2 + 29) / 58; }

  // The frame and time the strip shows: its label inside the strip's row (the frame over the
  // time, read as one line).
  bool showsFrame(const std::string& text) {
    return waitUntil([&] {
      for (const TAccessible& a : bus->objects(kProgram)) {
        if (a.role == "label" && a.name.rfind(text, 0) == 0 && a.onScreen() &&
            std::abs(a.rect.centreY() - strip.centreY()) < strip.height) {
          return true;
        }
      }
      return false;
    });
  }

  TRect strip;
  int first = 0, last = 0;  // the marks of frames 0 and 29
};

TEST_P(TimelineStrip, AKeyDraggedAlongTheStripMovesAndOneUndoPutsItBack) {
  // The demo kit's keyframe animation: keys at frames 0, 15 and 29 of 30.
  choose(menuPlace({"KeyFrame", "Load Keyframe Animation"}));
  chooseInFileDialog("Open", folder + "/GameData/Animation/Adult/a2o-stretch.kfd");

  // The strip across the bottom of the view, as wide as the view, inside the window.
  const auto found = control("Timeline strip");
  ASSERT_TRUE(found);
  strip = found->rect;
  const TRect shown = settledView();
  const TRect frame = desktop->rect(window);
  EXPECT_GE(strip.y, shown.y + shown.height - 2) << strip << " " << shown;
  EXPECT_LE(strip.y + strip.height, frame.y + frame.height) << strip << " " << frame;
  EXPECT_GE(strip.width, shown.width / 2) << strip << " " << shown;
  EXPECT_GE(strip.height, 30);
  ASSERT_TRUE(waitUntil([&] { return keyMarks().size() == 3; }))
      << "no three key marks; see " << screenshot(frame, "no-keys");
  const std::vector<int> marks = keyMarks();
  first = marks[0];
  last = marks[2];
  // Frame 29 lies across most of the strip; 30 frames leave room between marks.
  EXPECT_GT(last - first, strip.width / 2);
  EXPECT_NEAR(marks[1], xOf(15), 2);
  screenshot(frame, "loaded");

  // Paused with the strip's button, which then offers to play.
  ASSERT_TRUE(clickOn("Pause", "push button"));
  ASSERT_TRUE(control("Play", "push button")) << "the button does not offer to play";

  // Frame 8 between the keys (a press on the strip), then the key at 15 (a press on it).
  const int row = strip.y + strip.height * 3 / 4;
  desktop->click(xOf(8), row);
  ASSERT_TRUE(showsFrame("Frame 8 of 30 0.26 s"));
  const TImage between = steadyView();
  desktop->click(xOf(15), row);
  ASSERT_TRUE(showsFrame("Frame 15 of 30"));
  const TImage keyPose = steadyView();
  ASSERT_GT(differentPixels(keyPose, between), 30) << "the key's pose looks like frame 8's";

  // The key dragged from 15 to 8: its mark there, frame 8 shown, the figure in the key's pose.
  desktop->drag(xOf(15), row, xOf(8), row);
  EXPECT_TRUE(waitUntil([&] {
    return marksAt({0, 8, 29});
  })) << "the key is not at frame 8 (x "
      << xOf(8) << "): " << ::testing::PrintToString(keyMarks()) << "; see "
      << screenshot(strip, "not-moved");
  EXPECT_TRUE(showsFrame("Frame 8 of 30 0.26 s"));
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), keyPose) < 20; }))
      << "frame 8 does not show the key's pose";
  screenshot(strip, "strip-moved");
  screenshot(frame, "moved");

  // One Undo: the key back at 15, frame 8 between the keys again.
  ASSERT_TRUE(showTab("Character"));
  ASSERT_TRUE(clickOn("Undo", "push button"));
  EXPECT_TRUE(waitUntil([&] {
    return marksAt({0, 15, 29});
  })) << "the key is not back at 15; see "
      << screenshot(strip, "not-undone");
  EXPECT_TRUE(waitUntil([&] { return differentPixels(viewImage(), between) < 20; }))
      << "frame 8 does not show the pose between the keys again";
  screenshot(strip, "strip-undone");
  screenshot(frame, "undone");
}

INSTANTIATE_TEST_SUITE_P(Screens, TimelineStrip,
                         ::testing::Values(TScreen{1366, 768}, TScreen{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace gui
