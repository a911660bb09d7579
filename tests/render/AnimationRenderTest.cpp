// tavorin-cli render of animation frames on the demo game folder: numbered captures and
// contact sheets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "DemoGame.h"
#include "cli/CliRun.h"
#include "mesh/Bitmap.h"
#include "render/AnimationFrames.h"

namespace fs = std::filesystem;

namespace {

// Each command test runs the real command on a temporary game folder, reads the bitmaps it wrote
// and judges them by counting pixels, so no reference pictures are stored. The fixture makes the
// folder anew for each test; its render helper checks the exit status and hands back the JSON
// report, and its picture helper loads a capture by name. The pixel counters then compare one
// capture with another or with black. The last test needs no folder, since it calls the naming,
// range and sheet code directly.
constexpr int kWidth = 160, kHeight = 120;

// Pixels of the picture's area (x, y from the top left, w x h) that differ from another's
// area of the same size.
int differing(const COGLBitmap& a, int ax, int ay, const COGLBitmap& b, int bx, int by, int w,
              int h) {
  int count = 0;
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom first, so the top line of a 120-row picture is row 119. Pixels take 3
    // bytes, and the area must lie inside both pictures because nothing here checks bounds.
    const uint8_t* p = a.pixels() + (a.rows() - 1 - (ay + y)) * a.rowBytes() + 3 * ax;
    const uint8_t* q = b.pixels() + (b.rows() - 1 - (by + y)) * b.rowBytes() + 3 * bx;
    for (int x = 0; x < 3 * w; x += 3)
      count += p[x] != q[x] || p[x + 1] != q[x + 1] || p[x + 2] != q[x + 2];
  }
  return count;
}

// Counts the pixels of an area with any nonzero channel. That finds the figure only because the
// camera's background is black; a part of the figure drawn pure black is not counted.
int lit(const COGLBitmap& a, int ax, int ay, int w, int h) {
  int count = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = a.pixels() + (a.rows() - 1 - (ay + y)) * a.rowBytes() + 3 * ax;
    for (int x = 0; x < 3 * w; x += 3) count += (p[x] | p[x + 1] | p[x + 2]) != 0;
  }
  return count;
}

class AnimationRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, so the folder is cleared before use as well as after.
    folder_ = fs::temp_directory_path() / ("tavorin-frames-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(linkOrCopyFolder(fs::path(TAVORIN_DEMO_DIR) / "GameData", folder_ / "GameData"));
    // A camera close enough for the arm to cover many pixels; a black background.
    std::ofstream(folder_ / "Tavorin7.ind")
        << "<camera>\nLight 0 0 999 499 60 420 0 1 -1\n</camera>\n";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The extra text is appended as it is and must start with a space. A nonzero exit status gives a
  // null JSON value, so the tests that expect a refusal ignore the result.
  nlohmann::json render(const std::string& out, const std::string& extra, int status = 0) {
    const CliRun run =
        runCli("render " + folder_.string() + " " + (folder_ / out).string() + " --width " +
               std::to_string(kWidth) + " --height " + std::to_string(kHeight) + extra);
    EXPECT_EQ(run.status, status) << extra << "\n" << run.err;
    return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
  }
  std::string wave() const {
    return (fs::path(TAVORIN_DEMO_DIR) / "GameData" / "Animation" / "Adult" / "a2o-wave.cmx")
        .string();
  }
  // A null result from readFile means success. A failed read is reported but does not stop the
  // test, so callers assert the size or content where later checks rely on it.
  COGLBitmap picture(const std::string& name) const {
    COGLBitmap bitmap;
    EXPECT_EQ(bitmap.readFile((folder_ / name).string()), nullptr) << name;
    return bitmap;
  }

  fs::path folder_;
};

TEST_F(AnimationRender, FramesAreWrittenAsNumberedCapturesThatShowTheMotion) {
  // Both ends of the range count, so 10..15 gives six frames. The file numbers start at 0000
  // whatever the first frame is, and they replace the 12 in the given name.
  const auto done = render("wave12.bmp", " --skill " + wave() + " --frames 10..15");
  ASSERT_EQ(done["files"].size(), 6u);
  EXPECT_EQ(done["frames"], nlohmann::json({10, 11, 12, 13, 14, 15}));
  for (int i = 0; i < 6; ++i) {
    const std::string name = "wave000" + std::to_string(i) + ".bmp";
    EXPECT_EQ(done["files"][i], (folder_ / name).string());
    EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(folder_ / "wave0006.bmp"));
  EXPECT_FALSE(fs::exists(folder_ / "wave12.bmp"));
  const COGLBitmap first = picture("wave0000.bmp"), last = picture("wave0005.bmp");
  ASSERT_EQ(first.width(), kWidth);
  ASSERT_GT(lit(first, 0, 0, kWidth, kHeight), 100);
  EXPECT_GT(differing(first, 0, 0, last, 0, 0, kWidth, kHeight), 20);
  // The background does not move: the corners agree.
  EXPECT_EQ(differing(first, 0, 0, last, 0, 0, 10, 10), 0);

  // Every third frame, and a keyframe file.
  const auto every = render("step.bmp", " --skill " + wave() + " --frames 0..10 --every 3");
  // The step counts from the first frame: 0, 3, 6, 9, and the next would be 12, past the end at
  // 10.
  EXPECT_EQ(every["frames"], nlohmann::json({0, 3, 6, 9}));
  const auto keys = render("keys.bmp", " --kfd " + (fs::path(TAVORIN_DEMO_DIR) / "GameData" /
                                                    "Animation" / "Adult" / "a2o-stretch.kfd")
                                                       .string());
  EXPECT_EQ(keys["files"].size(), 30u);  // all frames without --frames
}

TEST_F(AnimationRender, ASheetHoldsTheChosenFramesInRows) {
  // These separate captures of frames 0, 2, 4 and 6 are the reference for the sheet's cells below.
  // Both renders must keep the same range and step.
  render("single.bmp", " --skill " + wave() + " --frames 0..6 --every 2");
  const auto done =
      render("sheet.bmp", " --skill " + wave() + " --frames 0..6 --every 2 --sheet 3");
  EXPECT_EQ(done["sheet"]["columns"], 3);
  EXPECT_EQ(done["sheet"]["rows"], 2);
  EXPECT_FALSE(done.contains("files"));
  EXPECT_FALSE(fs::exists(folder_ / "sheet0000.bmp"));
  const COGLBitmap sheet = picture("sheet.bmp");
  ASSERT_EQ(sheet.width(), 3 * kWidth);
  ASSERT_EQ(sheet.rows(), 2 * kHeight);
  // Cells left to right, top to bottom, each the frame's own capture.
  for (int cell = 0; cell < 4; ++cell) {
    const COGLBitmap frame = picture("single000" + std::to_string(cell) + ".bmp");
    // Cell 3, for example, has column 3 % 3 = 0 and row 3 / 3 = 1, so its top left corner is at
    // (0, 120).
    EXPECT_EQ(
        differing(sheet, (cell % 3) * kWidth, (cell / 3) * kHeight, frame, 0, 0, kWidth, kHeight),
        0)
        << "cell " << cell;
  }
  EXPECT_EQ(lit(sheet, kWidth, kHeight, 2 * kWidth, kHeight), 0);  // the cells without a frame
}

TEST_F(AnimationRender, OnionSkinShowsInTheCapturesOnlyWhenAskedFor) {
  const std::string stretch =
      (fs::path(TAVORIN_DEMO_DIR) / "GameData" / "Animation" / "Adult" / "a2o-stretch.kfd")
          .string();
  // Key 1 at frame 15 is time 495, which makes 33 per frame, so 300 falls in frame 9, between the
  // two keys. That is why the last render of this test picks frame 9.
  render("plain.bmp", " --animation " + stretch + " --at 300");
  render("onion.bmp", " --animation " + stretch + " --at 300 --onion 1");
  render("key0.bmp", " --animation " + stretch + " --at 0");
  render("key1.bmp", " --animation " + stretch + " --at 495");  // key 1 is at frame 15
  const COGLBitmap plain = picture("plain.bmp"), onion = picture("onion.bmp");
  const COGLBitmap key0 = picture("key0.bmp"), key1 = picture("key1.bmp");
  // The ghosts add pixels, and only where a neighbouring key puts the figure.
  int ghosts = 0, stray = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Only pixels that the onion skin added are sorted: lit with it and dark without it.
      if (!lit(onion, x, y, 1, 1) || lit(plain, x, y, 1, 1)) continue;
      (lit(key0, x, y, 1, 1) || lit(key1, x, y, 1, 1) ? ghosts : stray) += 1;
    }
  }
  EXPECT_GT(ghosts, 30);
  // The integer division allows one stray pixel per full 50 ghosts, and none below 50.
  EXPECT_LE(stray, ghosts / 50);  // lit against black: the keys' own darkest pixels miss
  // The same frames as an animation render: the ghosts move along.
  render("f.bmp", " --kfd " + stretch + " --frames 9..9 --onion 1");
  EXPECT_EQ(differing(picture("f0000.bmp"), 0, 0, onion, 0, 0, kWidth, kHeight), 0);
}

TEST_F(AnimationRender, BadFramesAndOptionsAreRefused) {
  // The range is well formed but frame 40 is past the last one, 39, so the run fails with status
  // 1. The cases below have unusable options and give status 2.
  render("x.bmp", " --skill " + wave() + " --frames 0..40", 1);  // the wave has 40 frames
  render("x.bmp", " --skill " + wave() + " --frames 5..2", 2);
  render("x.bmp", " --skill " + wave() + " --frames 5", 2);
  render("x.bmp", " --frames 0..3", 2);
  render("x.bmp", " --skill " + wave() + " --every 0", 2);
  render("x.bmp", " --skill " + wave() + " --kfd a.kfd", 2);
  render("x.bmp", " --onion 0", 2);
}

TEST(AnimationFrames, CaptureNamesRangesAndChoices) {
  EXPECT_EQ(numberedCaptureName("walk12.bmp"), "walk0000.bmp");
  EXPECT_EQ(numberedCaptureName("walk.bmp"), "walk0000.bmp");
  // At most four trailing digits are replaced: 3456 becomes 0000 and the 12 before it stays.
  EXPECT_EQ(numberedCaptureName("a123456.bmp"), "a120000.bmp");
  EXPECT_EQ(numberedCaptureName("shot"), "shot0000.bmp");
  // The dot in the folder name is not taken for an extension, so .bmp is still added.
  EXPECT_EQ(numberedCaptureName("my.pictures/shot7"), "my.pictures/shot0000.bmp");
  int first = 0, last = 0;
  EXPECT_TRUE(parseFrameRange("3..7", first, last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 7);
  // Reversed, half-open, wrongly separated, non-numeric and negative ranges are refused, as is an
  // end too large for a 32-bit int.
  for (const char* bad : {"7..3", "3..", "..3", "3-7", "a..b", "-1..2", "1..9999999999"}) {
    EXPECT_FALSE(parseFrameRange(bad, first, last)) << bad;
  }
  EXPECT_EQ(chosenFrames(2, 9, 3), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(chosenFrames(4, 4, 1), (std::vector<int>{4}));

  TContactSheet sheet;
  EXPECT_FALSE(sheet.start(4000, 100, 10, 10));  // wider than a sheet may be
  EXPECT_FALSE(sheet.start(0, 100, 10, 10));
  ASSERT_TRUE(sheet.start(10, 4, 5, 8));  // never more columns than cells
  EXPECT_EQ(sheet.columns(), 5);
  EXPECT_EQ(sheet.cellWidth(), 8);
  // Five columns of cells 8 pixels wide.
  EXPECT_EQ(sheet.picture().width(), 40);
}

}  // namespace
