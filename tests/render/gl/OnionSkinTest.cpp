// The onion skin as the scene renderer draws it for the view and the off-screen render: ghosts
// where the neighbouring keys put the figure, none while off or in a capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DemoGame.h"
#include "mesh/gl/MeshGl.h"
#include "render/gl/Headless.h"
#include "render/gl/SceneRenderer.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 160, kHeight = 120;

class OnionSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path demo = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(demo / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    folder_ = fs::temp_directory_path() / ("tavorin-onion-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(linkOrCopyFolder(demo / "GameData", folder_ / "GameData"));
    // A background of a colour no lit surface takes (shading can be black).
    std::ofstream(folder_ / "Tavorin7.ind")
        << "<camera>\nLight 0 6307872 999 499 60 420 0 1 -1\n</camera>\n";
    ASSERT_TRUE(gl_.create(kWidth, kHeight));
    startWorld(world_, folder_.string(), &renderer_.options);
    renderer_.world = &world_;
    renderer_.initialiseGl();
    renderer_.resize(kWidth, kHeight);
    renderer_.InitScene();
    dressFigures(world_, 0, 2);
    TFigure* figure = world_.figures.figure(0);
    ASSERT_NE(figure, nullptr);
    figure->updatePartForExport(-1);
    const std::string stretch =
        (demo / "GameData" / "Animation" / "Adult" / "a2o-stretch.kfd").string();
    ASSERT_EQ(figure->animation.loadKeyframes(stretch, nullptr, figure->skeleton,
                                              &world_.morphNames, false),
              nullptr);
    renderer_.loading.skip = true;
    renderer_.AfterFrame();
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Shows the animation `ms` in and draws a frame (as a capture when capturing); the pixels
  // that differ from the background (the corner's colour: away from a capture the background
  // shows the reach of the last edit), row by row from the bottom.
  std::vector<bool> draw(int ms, bool capturing) {
    world_.figures.figure(0)->showAnimationFrame(0, ms, -1);
    if (capturing) renderer_.requestCapture((folder_ / "capture.bmp").string(), false);
    renderer_.prepareFrame();
    renderer_.drawFrame();
    COGLCapture frame;
    captureFrame(frame, kWidth, kHeight);
    renderer_.serveCaptures();
    std::vector<bool> lit;
    const uint8_t* corner = frame.pixels();
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* p = frame.pixels() + y * frame.rowBytes();
      for (int x = 0; x < kWidth; ++x, p += 3) {
        lit.push_back(p[0] != corner[0] || p[1] != corner[1] || p[2] != corner[2]);
      }
    }
    return lit;
  }
  static int count(const std::vector<bool>& lit) {
    int n = 0;
    for (bool b : lit) n += b;
    return n;
  }

  fs::path folder_;
  THeadlessContext gl_;
  TWorld world_{true};
  TSceneRenderer renderer_;
};

TEST_F(OnionSkin, GhostsShowWhereTheNeighbouringKeysPutTheFigure) {
  // Keys of the stretch at frames 0, 15 and 29; 300 ms is frame 9, between keys 0 and 1.
  const std::vector<bool> key0 = draw(0, true), key1 = draw(15 * 33, true);
  const std::vector<bool> plain = draw(300, false);
  EXPECT_FALSE(renderer_.onion.shown);  // off by default

  renderer_.onion.shown = true;
  const std::vector<bool> onion = draw(300, false);
  int ghosts = 0, stray = 0;
  for (size_t i = 0; i < onion.size(); ++i) {
    if (!onion[i] || plain[i]) continue;
    (key0[i] || key1[i] ? ghosts : stray) += 1;
  }
  EXPECT_GT(ghosts, 30);
  EXPECT_EQ(stray, 0);
  // The figure itself is drawn over its ghosts.
  int covered = 0;
  for (size_t i = 0; i < onion.size(); ++i) covered += plain[i] && !onion[i];
  EXPECT_EQ(covered, 0);

  // A capture leaves the ghosts out unless asked.
  EXPECT_EQ(draw(300, true), plain);
  renderer_.onion.inCaptures = true;
  EXPECT_EQ(draw(300, true), onion);
  renderer_.onion.shown = false;
  EXPECT_EQ(draw(300, false), plain);
}

TEST_F(OnionSkin, ACfpAnimationShowsFramesBeforeAndAfter) {
  TFigure* figure = world_.figures.figure(0);
  const std::string wave =
      (fs::path(TAVORIN_DEMO_DIR) / "GameData" / "Animation" / "Adult" / "a2o-wave.cmx").string();
  ASSERT_EQ(figure->animation.loadSkillText(wave, world_.skeletons, figure->skeleton, false),
            nullptr);
  const std::vector<bool> plain = draw(20 * 33, false);
  const std::vector<bool> before = draw(14 * 33, false), after = draw(26 * 33, false);
  renderer_.onion.shown = true;
  renderer_.onion.frames = 6;
  const std::vector<bool> onion = draw(20 * 33, false);
  int ghosts = 0, stray = 0;
  for (size_t i = 0; i < onion.size(); ++i) {
    if (!onion[i] || plain[i]) continue;
    (before[i] || after[i] ? ghosts : stray) += 1;
  }
  EXPECT_GT(ghosts, 10);
  EXPECT_EQ(stray, 0);
  EXPECT_GT(count(onion), count(plain));
}

}  // namespace
