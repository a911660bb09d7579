// A world started on a private copy of the demo game folder with a control panel model
// attached and ticked once, as the program starts them: the game files are scanned, the
// (missing) state file is read and the figures are dressed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "panel/ControlPanelModel.h"
#include "scene/Assembly.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

inline std::vector<std::string> textsOf(const TPanelList& list) {
  std::vector<std::string> texts;
  for (const TListItem& item : list.items) texts.push_back(item.text);
  return texts;
}

// Starts the world and attaches the panel; a failure is reported as a fatal one.
inline void startPanelWorld(const TPrivateGameFolder& game, std::unique_ptr<TWorld>& world,
                            TControlPanelModel& panel) {
  ASSERT_TRUE(game.available());
  world = std::make_unique<TWorld>();
  ASSERT_EQ(startWorld(*world, game.path()).message, nullptr);
  panel.Attach(world.get(), (std::filesystem::path(game.path()) / "Tavorin7.fig").string());
  panel.SetUpFigures();
}
