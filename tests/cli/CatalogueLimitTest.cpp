// A game folder with more usable files than the catalogue holds: the files past the limit are
// left out, and the commands say how many.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "assets/Catalogue.h"
#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

TEST(CatalogueLimit, FilesPastTheLimitAreCountedInTheDumpTheJsonAndOnStderr) {
  const fs::path game = testFolder("tavorin-catalogue-limit");
  // Keyframe files always give an entry: 40 more than the catalogue holds.
  constexpr int kOver = 40;
  const int files = TFileCatalogue::kMaxNames + kOver;
  const fs::path folder = game / "GameData" / "Animation";
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "a2o-k%05d.kfd", i);
    std::ofstream(folder / name, std::ios::binary) << "KeyFrame 1 2 5\n";
  }
  const std::string said = std::to_string(kOver) +
                           " files and archive members are not catalogued: the catalogue holds "
                           "at most 32767 names and 32767 entries";

  const CliRun json = runCli("catalogue --json " + game.string());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.err.find(game.string() + ": " + said), std::string::npos) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["entries"].size(), 32767u);
  EXPECT_EQ(document["leftOut"], kOver);
  EXPECT_EQ(document["entries"].back()["name"], "a2o-k32766");

  const CliRun dump = runCli("catalogue " + game.string());
  ASSERT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("\n" + said + "\n"), std::string::npos);
  EXPECT_NE(dump.err.find(said), std::string::npos);

  const CliRun why = runCli("why " + game.string() + " a2o-k32800.kfd");
  ASSERT_EQ(why.status, 0);
  EXPECT_NE(why.out.find("left out: the catalogue is full"), std::string::npos) << why.out;
  fs::remove_all(game);
}

}  // namespace
