// The "Tools" menu as a user meets it: between "Import/Export" and "Help", six items, the
// onion skin a check item that is off until chosen, and a pose mirrored from the menu. On a
// keyframe animation loaded through the KeyFrame menu and held at one frame: the onion skin's
// ghosts where the next key puts the figure, behind it, gone when it is turned off and never
// in a capture; a pose and an animation mirrored (twice: the pixels come back); the loop seam
// reported, mended and saved; a library pose blended in after the question about the unsaved
// keys it replaces.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TavorinSession.h"

namespace fs = std::filesystem;

namespace gui {
namespace {

using ToolsMenu = TTavorinTest;

const size_t kToolsMenu = static_cast<size_t>(menuPlace({"Tools"}).at(0));

// Dark pixels of a menu's row: the item's text and, when checked, its mark.
int ink(const TImage& image) {
  return image.count([](int r, int g, int b) { return r + g + b < 300; });
}

TEST_F(ToolsMenu, OnionSkinIsACheckItemOffUntilChosen) {
  std::optional<TRect> menu = openMenuAt(kToolsMenu);
  ASSERT_TRUE(menu) << "no Tools menu";
  const TRect frame = desktop->rect(window);
  screenshot({frame.x, frame.y, frame.width, menu->y + menu->height - frame.y}, "tools-menu");
  // The menu with the titles beside it, for the user guide.
  screenshot({std::max(frame.x, menu->x - 120), frame.y, menu->width + 200,
              menu->y + menu->height + 6 - frame.y},
             "guide-tools-menu");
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

// Menu places: Speed > Single step; KeyFrame > Load Keyframe Animation; the Tools items.
const std::vector<int> kSingleStep = menuPlace({"File", "Speed", "Single step"});
const std::vector<int> kLoadKeys = menuPlace({"KeyFrame", "Load Keyframe Animation"});
const std::vector<int> kSaveKeys = menuPlace({"KeyFrame", "Save Keyframe Animation"});
const std::vector<int> kCaptureFull = menuPlace({"File", "Screen Capture", "Full size..."});
constexpr int kZoom = 45, kLift = 25;  // pixels of the Shift drag and the plain drag
const std::vector<int> kMirrorPose = menuPlace({"Tools", "Mirror Pose"});
const std::vector<int> kMirrorAnimation = menuPlace({"Tools", "Mirror Animation"});
const std::vector<int> kLoopSeam = menuPlace({"Tools", "Loop Seam..."});
const std::vector<int> kBlendPose = menuPlace({"Tools", "Blend Pose..."});
const std::vector<int> kOnionSkin = menuPlace({"Tools", "Onion Skin"});
const std::vector<int> kOnionFrames = menuPlace({"Tools", "Onion Skin Frames..."});

// Pixels far from the picture's background, the colour of its top left corner (the view shows
// how strongly the last edit acts at the time shown by lightening its background).
bool apart(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
}
bool drawn(const TImage& image, int x, int y) {
  return apart(image.at(x, y), image.at(0, 0));
}

// Pixels where two pictures of one size differ by more than a little.
int differing(const TImage& a, const TImage& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    n += apart(&a.rgb[i], &b.rgb[i]);
  }
  return n;
}

// The columns and rows the drawn pixels reach.
TRect litBox(const TImage& image) {
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!drawn(image, x, y)) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
}

// A 24-bit BMP as the capture writes it, rows from the top; empty when it is not one.
TImage readBmp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  TImage image;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24) return image;
  const auto word = [&](size_t at) {
    return static_cast<int>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  const int offset = word(10), width = word(18), height = word(22);
  const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if (width <= 0 || height <= 0 || b.size() < offset + row * static_cast<size_t>(height))
    return image;
  image.width = width, image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = &b[offset + row * static_cast<size_t>(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      uint8_t* to = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      to[0] = src[x * 3 + 2], to[1] = src[x * 3 + 1], to[2] = src[x * 3];
    }
  }
  return image;
}

// The demo game's stretch (rest, both arms over the head at frame 15, rest at 29) with the
// left arm held out sideways at frame 0, loaded through the KeyFrame menu and held at frame 0
// by single stepping.
class ToolsOnKeys : public TTavorinTest {
 protected:
  void SetUp() override {
    TTavorinTest::SetUp();
    if (HasFatalFailure()) return;
    keys = folder + "/lopsided.kfd";
    const std::string command = std::string(TAVORIN_BIN_DIR) + "/tavorin-cli kfd edit '" + folder +
                                "/GameData/Animation/Adult/a2o-stretch.kfd' --skeleton '" + folder +
                                "/GameData/adult-skeleton.cmx' --out '" + keys +
                                "' --rotate L_ARM1 0 0 -70 --key 0 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The camera closer, so that the figure fills more of the view: a Shift drag to the right
    // (once more when a loaded machine missed the drag's press).
    const TRect v = view();
    const int standing = litBox(desktop->grab(v)).height;
    bool zoomed = false;
    for (int attempt = 0; attempt < 3 && !zoomed; ++attempt) {
      desktop->drag(v.x + 40, v.y + 40, v.x + 40 + kZoom, v.y + 40, 1, {XK_Shift_L});
      zoomed = waitUntil([&] { return litBox(desktop->grab(v)).height > standing * 3 / 2; }, 5);
    }
    // The camera lower, so that the figure stands in the middle of the view.
    const int top = litBox(desktop->grab(v)).y;
    bool lifted = false;
    for (int attempt = 0; attempt < 3 && !lifted; ++attempt) {
      desktop->drag(v.x + 40, v.y + 40 + kLift, v.x + 40, v.y + 40);
      lifted = waitUntil([&] { return litBox(desktop->grab(v)).y < top - kLift; }, 5);
    }
    screenshot(view(), "zoomed");
    choose(kSingleStep);
    if (HasFatalFailure()) return;
    const TImage before = desktop->grab(view());
    choose(kLoadKeys);
    if (HasFatalFailure()) return;
    chooseInFileDialog("Open", keys);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return differing(desktop->grab(view()), before) > 100; }))
        << "the keyframe animation is not shown";
    shown = settled();
  }

  // The view once two looks a moment apart agree.
  TImage settled() {
    TImage last = desktop->grab(view());
    waitUntil([&] {
      waitUntil([] { return false; }, 0.2);
      TImage now = desktop->grab(view());
      const bool same = differing(now, last) == 0;
      last = std::move(now);
      return same;
    });
    return last;
  }

  // Chooses the command and waits until the view shows something else than before.
  TImage afterCommand(const std::vector<int>& place, const TImage& before) {
    choose(place);
    waitUntil([&] { return differing(desktop->grab(view()), before) > 20; });
    return settled();
  }

  // Chooses the command and waits for its dialog of that title, shown and drawn.
  // The figure and the room its arms reach, for the user guide.
  void figureShot(const std::string& name) {
    const TRect v = view(), box = litBox(shown);
    screenshot({v.x + box.x - 50, v.y + box.y - 90, box.width + 100, box.height + 110}, name);
  }

  // (An empty place: a dialog that follows the one before.)
  TWindow dialogOf(const std::vector<int>& place, const std::string& title) {
    if (!place.empty()) choose(place);
    const std::optional<TWindow> dialog = dialogTitled(title);
    EXPECT_TRUE(dialog) << "no \"" << title << "\"";
    if (!dialog) return 0;
    desktop->activate(*dialog);
    desktop->grabSettled(*dialog);
    return *dialog;
  }

  // Takes the dialog's answer with Enter (or leaves it with Escape) and waits until it goes;
  // the main window then takes the keyboard back, unless another dialog follows.
  void answer(TWindow dialog, TKeySym key = XK_Return, bool last = true) {
    desktop->tap(key);
    EXPECT_TRUE(desktop->waitUntilGone(dialog));
    if (last) desktop->activate(window);
  }

  // The worst turn of a joint from the last frame of the file's animation to its first, as
  // the command-line tool reports it.
  double seamDegrees() {
    const std::string report = folder + "/seam.json";
    const std::string command = std::string(TAVORIN_BIN_DIR) + "/tavorin-cli loop-check --kfd '" +
                                keys + "' --skeleton '" + folder +
                                "/GameData/adult-skeleton.cmx' > '" + report + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = readFile(report);
    const size_t at = text.find("\"degrees\":");
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + 10, nullptr);
  }

  std::string keys;
  TImage shown;  // frame 0 of the animation
};

TEST_F(ToolsOnKeys, OnionSkinShowsTheNextKeyBehindTheFigureAndNeverInACapture) {
  const TRect box = litBox(shown);
  ASSERT_GT(box.width, 0) << "no figure";
  screenshot(view(), "frame-0");
  const TImage ghosted = afterCommand(kOnionSkin, shown);
  screenshot(view(), "onion-skin");
  figureShot("guide-onion-skin");
  // Ghosts: pixels of the background that the onion skin tints pale blue. The next key raises
  // both arms over the head: above the figure shown.
  int ghosts = 0, aboveHead = 0, blue = 0, figureChanged = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const uint8_t* is = ghosted.at(x, y);
      if (drawn(shown, x, y)) {
        figureChanged += apart(shown.at(x, y), is);
      } else if (apart(shown.at(x, y), is)) {
        ++ghosts;
        aboveHead += y < box.y;
        blue += is[2] > is[0] + 10;
      }
    }
  }
  EXPECT_GT(ghosts, 200) << "no ghost pixels";
  EXPECT_GT(aboveHead, 50) << "no ghost of the raised arms over the head";
  EXPECT_GT(blue, ghosts * 9 / 10) << "ghosts are not of the onion skin's colour";
  // The figure is drawn over its ghosts.
  EXPECT_LT(figureChanged, box.width * box.height / 50) << "the ghosts cover the figure";

  // A full-size capture of the playing animation, the onion skin on: the figure without its
  // ghosts, one picture a frame of the animation.
  const fs::path shots = fs::path(folder) / "shots";
  fs::create_directories(shots);
  choose(kCaptureFull);
  if (HasFatalFailure()) return;
  chooseInFileDialog("Save As", (shots / "onion.bmp").string());
  if (HasFatalFailure()) return;
  const fs::path first = shots / "onion0000.bmp", last = shots / "onion0029.bmp";
  ASSERT_TRUE(waitUntil([&] { return fs::exists(first) && fs::exists(last); }))
      << "no numbered capture";
  const TImage capture = readBmp(first.string());
  ASSERT_GT(capture.width, shown.width - 4);
  ASSERT_EQ(capture.height, shown.height);
  int capturedGhosts = 0, capturedFigure = 0;
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      // The capture's background is plain: the edit's reach is never captured.
      const bool ghost = !drawn(shown, x, y) && apart(shown.at(x, y), ghosted.at(x, y));
      capturedGhosts += ghost && drawn(capture, x, y);
      capturedFigure += drawn(shown, x, y) && drawn(capture, x, y);
    }
  }
  EXPECT_LT(capturedGhosts, ghosts / 50) << "the capture shows the ghosts";
  EXPECT_GT(capturedFigure, 200) << "the capture shows no figure";
  screenshot(desktop->rect(window), "after-capture");

  // Off again: the view as it was.
  choose(kOnionSkin);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return differing(desktop->grab(view()), shown) < 10; }))
      << "ghosts stay after the onion skin is turned off";
  EXPECT_TRUE(program->running());
}

TEST_F(ToolsOnKeys, MirroringTwiceGivesTheSamePixelsBack) {
  // The key shown: the left arm out to one side; mirrored, the right arm to the other.
  figureShot("guide-mirror-before");
  const TImage mirrored = afterCommand(kMirrorPose, shown);
  screenshot(view(), "mirror-pose");
  figureShot("guide-mirror-after");
  const TRect a = litBox(shown), b = litBox(mirrored);
  EXPECT_GT(differing(mirrored, shown), 200) << "the pose did not change";
  // The arm held out moves from one side of the figure to the other: the figure's box keeps its
  // width and moves sideways.
  EXPECT_NEAR(a.width, b.width, a.width / 10 + 2);
  EXPECT_GT(std::abs(a.centreX() - b.centreX()), a.width / 8) << a << " " << b;
  const TImage back = afterCommand(kMirrorPose, mirrored);
  EXPECT_LT(differing(back, shown), 10) << "mirrored twice, the pose is not the same";

  // The whole animation, twice.
  const TImage whole = afterCommand(kMirrorAnimation, shown);
  EXPECT_LT(differing(whole, mirrored), 10) << "the animation's frame 0 is not the mirrored key";
  const TImage again = afterCommand(kMirrorAnimation, whole);
  EXPECT_LT(differing(again, shown), 10) << "mirrored twice, the animation is not the same";
  EXPECT_TRUE(program->running());
}

TEST_F(ToolsOnKeys, LoopSeamIsMendedAndSavedAndALibraryPoseBlendsIn) {
  // The last key stands at rest, the first holds an arm out: a jump at the loop's seam, which
  // the dialog reports before it asks over how many frames to mend it (8 offered).
  const double jump = seamDegrees();
  EXPECT_GT(jump, 30);
  TWindow dialog = dialogOf(kLoopSeam, "Loop seam");
  if (!dialog) return;
  screenshot(desktop->rect(dialog), "loop-seam");
  answer(dialog);
  // Saved to the file it came from (KeyFrame, Save): the seam is gone.
  const std::string before = readFile(keys);
  choose(kSaveKeys);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return readFile(keys) != before; })) << "the keys were not saved";
  EXPECT_LT(seamDegrees(), 0.5) << "the seam was not mended (" << jump << " degrees before)";
  EXPECT_LT(differing(settled(), shown), 10) << "mending the seam changed frame 0";

  // The key mirrored (a change not saved), then the library's "Default" pose (the rest pose),
  // the whole pose, at the offered 50 %: the blend is to replace the animation, so the save
  // question comes first; answered No, the arm held out comes half way down.
  const TImage mirrored = afterCommand(kMirrorPose, shown);
  dialog = dialogOf(kBlendPose, "Blend pose");
  if (!dialog) return;
  screenshot(desktop->rect(dialog), "blend-pose");
  answer(dialog, XK_Return, false);
  dialog = dialogOf({}, "Blend pose");
  if (!dialog) return;
  answer(dialog, XK_Return, false);
  dialog = dialogOf({}, "Blend pose");
  if (!dialog) return;
  screenshot(desktop->rect(dialog), "blend-weight");
  answer(dialog, XK_Return, false);
  // The question's caption names the figure ("Sim" and its number).
  const std::optional<TWindow> question =
      desktop->waitForWindow([](const std::string& t) { return t.rfind("Sim", 0) == 0; });
  ASSERT_TRUE(question) << "no question about the unsaved keys";
  dialog = *question;
  desktop->activate(dialog);
  desktop->grabSettled(dialog);
  screenshot(desktop->rect(dialog), "save-question");
  desktop->tap(XK_n, {XK_Alt_L});
  ASSERT_TRUE(desktop->waitUntilGone(dialog));
  desktop->activate(window);
  // The view drawn again where the question stood, then compared.
  waitUntil([] { return false; }, 0.5);
  const TImage blended = settled();
  EXPECT_GT(differing(blended, mirrored), 50) << "the pose did not change";
  screenshot(view(), "blended");
  figureShot("guide-blended");
  // How many CFP frames the ghosts stand apart: asked, and left.
  dialog = dialogOf(kOnionFrames, "Onion skin");
  if (!dialog) return;
  screenshot(desktop->rect(dialog), "onion-frames");
  answer(dialog, XK_Escape);
  EXPECT_TRUE(program->running());
}

}  // namespace
}  // namespace gui
