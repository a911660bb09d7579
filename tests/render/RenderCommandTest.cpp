// tavorin-cli render on the demo game folder: the picture the view draws, read back from the
// written capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "DemoGame.h"
#include "cli/CliRun.h"
#include "mesh/Bitmap.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Box {
  int pixels = 0;
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  int colours = 0;
  float centreX() const { return 0.5f * (left + right); }
  float centreY() const { return 0.5f * (top + bottom); }
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
};

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tavorin-render-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(linkOrCopyFolder(fs::path(TAVORIN_DEMO_DIR) / "GameData", folder_ / "GameData"));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A workspace whose camera has the given values and background colour.
  void camera(int direction, int elevation, int distance, int height, uint32_t colour) {
    std::ofstream(folder_ / "Tavorin7.ind")
        << "<camera>\nLight 0 " << colour << " " << direction << " " << elevation << " " << distance
        << " " << height << " 0 1 -1\n</camera>\n";
  }

  // Renders and returns the box of the pixels that differ from the background colour.
  Box render(uint32_t background, const std::string& extra = "") {
    const fs::path out = folder_ / "out.bmp";
    const CliRun run =
        runCli("render " + folder_.string() + " " + out.string() + " --width " +
               std::to_string(kWidth) + " --height " + std::to_string(kHeight) + extra);
    EXPECT_EQ(run.status, 0) << run.err;
    COGLBitmap picture;
    EXPECT_EQ(picture.readFile(out.string()), nullptr);
    EXPECT_EQ(picture.width(), kWidth);
    EXPECT_EQ(picture.rows(), kHeight);
    Box box;
    std::set<uint32_t> colours;
    for (int row = 0; row < picture.rows(); ++row) {
      const uint8_t* p = picture.pixels() + row * picture.rowBytes();
      const int y = kHeight - 1 - row;  // rows are stored bottom first
      for (int x = 0; x < picture.width(); ++x, p += 3) {
        const uint32_t c = p[2] | (p[1] << 8) | (p[0] << 16);
        if (c == background) continue;
        ++box.pixels;
        colours.insert(c);
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
      }
    }
    box.colours = static_cast<int>(colours.size());
    return box;
  }

  fs::path folder_;
};

TEST_F(RenderCommand, BackgroundColourAroundALitTexturedFigureInTheMiddle) {
  const uint32_t background = 0x604020;  // red 0x20, green 0x40, blue 0x60
  camera(111, 333, 150, 450, background);
  const Box figure = render(background);
  ASSERT_GT(figure.pixels, 100);
  EXPECT_GT(figure.colours, 20);  // shaded and textured, not one flat colour
  EXPECT_NEAR(figure.centreX(), kWidth / 2, 12);
  EXPECT_GT(figure.left, 0);
  EXPECT_LT(figure.right, kWidth - 1);
}

TEST_F(RenderCommand, CameraHeightAndDistanceMoveAndScaleTheFigure) {
  camera(999, 499, 150, 450, 0);
  const Box base = render(0);
  camera(999, 499, 150, 300, 0);
  const Box lifted = render(0);
  camera(999, 499, 300, 450, 0);
  const Box distant = render(0);
  ASSERT_GT(base.pixels, 100);
  // 0.011 x 150 x 10 units up at a distance of (1 + 0.099 x 150) x 10: about 30 pixels.
  EXPECT_NEAR(base.centreY() - lifted.centreY(), 30, 5);
  EXPECT_NEAR(lifted.height(), base.height(), 3);
  EXPECT_NEAR(static_cast<float>(distant.height()) / base.height(), 158.5f / 307.0f, 0.1);
}

TEST_F(RenderCommand, TurningTheCameraShowsTheFigureFromTheSide) {
  camera(999, 499, 150, 450, 0);
  const Box front = render(0);
  camera(749, 499, 150, 450, 0);
  const Box side = render(0);
  ASSERT_GT(front.pixels, 100);
  ASSERT_GT(side.pixels, 50);
  EXPECT_LT(side.width(), 0.7 * front.width());
  EXPECT_NEAR(side.height(), front.height(), 4);
}

TEST_F(RenderCommand, AFigureShowsItsAnimation) {
  camera(999, 499, 150, 450, 0);
  const Box still = render(0);
  const fs::path animations = fs::path(TAVORIN_DEMO_DIR) / "GameData" / "Animation" / "Adult";
  // Halfway through the stretch the arms are up: the figure reaches higher.
  const Box stretch =
      render(0, " --animation " + (animations / "a2o-stretch.kfd").string() + " --at 495");
  ASSERT_GT(still.pixels, 100);
  EXPECT_LT(stretch.top, still.top - 5);
  // Between key 0 (the selected key) and key 1 the view would show the reach of an edit;
  // a captured frame never shows it.
  const Box between =
      render(0, " --animation " + (animations / "a2o-stretch.kfd").string() + " --at 300");
  EXPECT_LT(between.pixels, kWidth * kHeight / 4);
  // A skill plays too: the wave lifts one arm.
  const Box wave =
      render(0, " --animation " + (animations / "a2o-wave.cmx").string() + " --at 700");
  EXPECT_LT(wave.top, still.top - 3);
  EXPECT_EQ(runCli("render " + folder_.string() + " " + (folder_ / "x.bmp").string() +
                   " --animation " + (animations / "none.kfd").string())
                .status,
            1);
}

}  // namespace
