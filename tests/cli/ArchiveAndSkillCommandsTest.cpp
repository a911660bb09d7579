// The archive and skill commands on the demo game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

class DemoCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    if (!fs::exists(game_ / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-cli");
  }
  void TearDown() override { fs::remove_all(out_); }

  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out);
  }
  std::string skeleton() const { return "--skeleton " + (game_ / "adult-skeleton.cmx").string(); }

  fs::path game_, out_;
};

TEST_F(DemoCommands, FarListAndExtract) {
  const fs::path archive = game_ / "Skins" / "skins.far";
  const auto listing = runJson("far list " + archive.string());
  EXPECT_TRUE(listing["error"].is_null());
  ASSERT_GT(listing["members"].size(), 2u);
  const auto& member = listing["members"][1];
  const fs::path target = out_ / "member.bin";
  runJson("far extract " + archive.string() + " 1 " + target.string());
  EXPECT_EQ(fs::file_size(target), member["size"].get<uintmax_t>());

  // A file that is no archive lists nothing, says why and exits 1.
  const auto bad = runJson("far list " + (game_ / "adult-skeleton.cmx").string(), 1);
  EXPECT_EQ(bad["error"], "Not a FAR archive (v1)");
  EXPECT_TRUE(bad["members"].empty());
  EXPECT_EQ(runCli("far extract " + archive.string() + " 99999 " + target.string()).status, 1);
  EXPECT_EQ(runCli("far list").status, 2);
}

TEST_F(DemoCommands, SkillsOfBothContainerKinds) {
  const fs::path binary = game_ / "Animation" / "animations.cmx.bcf";
  const auto skills = runJson("skills " + binary.string());
  ASSERT_FALSE(skills["skills"].empty());
  const fs::path text = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  EXPECT_EQ(runJson("skills " + text.string())["skills"], nlohmann::json::parse("[\"a2o-wave\"]"));

  const auto header = runJson("skill " + binary.string() + " 0 " + skeleton());
  EXPECT_EQ(header["skill"], skills["skills"][0]);
  EXPECT_GT(header["frames"].get<int>(), 0);
  EXPECT_FALSE(header["rotated"].empty());

  const auto animation = runJson("cfp " + text.string() + " " + skeleton());
  ASSERT_GT(animation["frames"].get<int>(), 0);
  EXPECT_EQ(animation["length"].get<int>(), animation["frames"].get<int>() * 33);
  EXPECT_EQ(animation["poses"].size(), animation["frames"].get<size_t>());
  EXPECT_EQ(animation["poses"][0]["rotations"][0].size(), 4u);
}

TEST_F(DemoCommands, SavedSkillsReadBackWithTheirTrimmedLength) {
  const fs::path text = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  const fs::path target = out_ / "wave-part.cmx";
  const auto saved = runJson("cfp-save " + text.string() + " " + skeleton() + " --out " +
                             target.string() + " --trim 330 660");
  const int frames = saved["frames"].get<int>();
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, runJson("cfp " + text.string() + " " + skeleton())["frames"].get<int>());
  for (const fs::path& written : {target, fs::path(target.string() + ".bcf")}) {
    const auto back = runJson("cfp " + written.string() + " " + skeleton());
    EXPECT_EQ(back["frames"].get<int>(), frames) << written;
  }
  EXPECT_TRUE(fs::exists(out_ / "xskill-wave-part.cfp"));
}

}  // namespace
