// The world: composition, start-up and the scan on the demo game folder, and the camera and
// light values of a fresh world.
#include <gtest/gtest.h>

#include <string>

#include "DemoGame.h"
#include "scene/World.h"

namespace {

TEST(World, FreshWorldValues) {
  TWorld world;
  EXPECT_EQ(world.StageColour(true), 0u);
  EXPECT_EQ(world.StageColour(false), 0xFFFFFFu);
  EXPECT_EQ(world.ambientColour(), 0xFFFFFFu);
  // No item is selected first, so these four values show that a new world's itemValues() reads the
  // camera.
  const TLightRig::TItemValues camera = world.itemValues();
  EXPECT_EQ(camera.values[0], 111);
  EXPECT_EQ(camera.values[1], 333);
  EXPECT_EQ(camera.values[2], 150);
  EXPECT_EQ(camera.values[3], 450);
  EXPECT_EQ(world.currentPreset(), 9);
  EXPECT_EQ(world.figures.count(), 4);
  EXPECT_TRUE(world.scanPending);
  // The context holds the addresses of this world's own members, and the figures hold the
  // context's address, so the world has to stay in place while its figures are in use.
  EXPECT_EQ(world.context.skeletons, &world.skeletons);
  EXPECT_EQ(world.context.catalogue, &world.catalogue);
  EXPECT_EQ(world.figures.figure(3)->context(), &world.context);
  // The constructor's flag picks the figure class: dynamic_cast gives null for a figure that is
  // not a TEditableFigure, as with TWorld(false) below.
  EXPECT_NE(dynamic_cast<TEditableFigure*>(world.figures.figure(0)), nullptr);
  TWorld plain(false);
  EXPECT_EQ(dynamic_cast<TEditableFigure*>(plain.figures.figure(0)), nullptr);
}

TEST(World, ResetCameraAndLights) {
  TWorld world;
  // enableLight and setItemColour name no item and act on the selection, so setSelection has to
  // come before them.
  world.setSelection(TLightRig::kLight1);
  world.enableLight(true);
  world.setItemColour(0x123456);
  world.setSelection(TLightRig::kAmbient);
  world.setItemColour(0x000001);
  world.viewItem = 3;
  world.backgroundShown = true;
  world.resetCameraAndLights();
  EXPECT_EQ(world.lights.selection, TLightRig::kCamera);
  EXPECT_EQ(world.lights.mouseTarget, TLightRig::kCamera);
  EXPECT_EQ(world.lights.records[1].enabled, 0);
  EXPECT_EQ(world.lights.records[1].colour, 0xFFFFFFu);
  EXPECT_EQ(world.ambientColour(), 0xFFFFFFu);
  EXPECT_EQ(world.viewItem, 0);
  EXPECT_FALSE(world.backgroundShown);
}

TEST(World, StartUpAndScanOnTheDemoFolder) {
  // Declared before the world, so it is destroyed after it.
  const TPrivateGameFolder game;
  if (!game.available()) GTEST_SKIP() << "no demo game folder";
  TWorld world;
  ASSERT_EQ(world.startUp(game.path()), nullptr);
  EXPECT_EQ(world.skeletons.count(), 2);
  EXPECT_EQ(world.catalogue.searchPath(0), game.path());
  // The 2 comes back as context.selection while figure 0 is current, so it is not a figure index.
  world.figures.selectFigure(2, -1);
  world.scanGameFiles();
  EXPECT_FALSE(world.scanPending);
  EXPECT_GT(world.catalogue.entryCount(), 20);
  // Start-up leaves two skeletons, at indexes 0 and 1, so those the scan adds start at 2.
  EXPECT_EQ(world.skeletons.catIndex() >= 2, true);
  EXPECT_EQ(world.skeletons.dogIndex() >= 2, true);
  // Figure 0 is current with layout "Sim1".
  EXPECT_EQ(world.figures.currentIndex(), 0);
  EXPECT_EQ(world.context.selection, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(world.figures.figure(i)->hidden, i == 0 ? 0 : 1);
}

TEST(World, StartUpReportsAMissingSkeleton) {
  TWorld world;
  const char* message = world.startUp("/nonexistent-tavorin-game");
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, skeleton_messages::kNotFound);
  // The search path is set even when start-up fails.
  EXPECT_STREQ(world.catalogue.searchPath(0), "/nonexistent-tavorin-game");
  EXPECT_EQ(world.skeletons.count(), 0);
  world.updateFigures();  // nothing to pose, and nothing breaks
  EXPECT_EQ(world.figures.figure(0)->matrices.boneCount, 0);
}

}  // namespace
