// BVH through the command line as a user walks it: a skill of the game exported as BVH,
// imported back into the game folder as a new skill, listed by the catalogue, and exported
// again with the same motion; and the glTF export command.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// The numbers of a BVH file's motion lines.
std::vector<double> motionValues(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.rfind("Frame Time:", 0) != 0) {
  }
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

class BvhCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path demo = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(demo / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-bvh");
    // A game folder of the test's own: the import writes into it.
    game_ = out_ / "game";
    fs::copy(demo, game_, fs::copy_options::recursive);
    skeleton_ = (game_ / "GameData" / "adult-skeleton.cmx").string();
  }
  void TearDown() override { fs::remove_all(out_); }

  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.status == 0 && !run.out.empty() ? nlohmann::json::parse(run.out) : nlohmann::json();
  }

  fs::path out_, game_;
  std::string skeleton_;
};

TEST_F(BvhCommands, ASkillGoesOutAsBvhComesBackAsAListedSkillAndOutAgainTheSame) {
  const fs::path first = out_ / "wave.bvh", second = out_ / "again.bvh";
  const fs::path skill = game_ / "GameData" / "Animation" / "Adult" / "a2o-bvhwave.cmx";
  const nlohmann::json exported =
      runJson("export bvh --skill " + (game_ / "GameData/Animation/Adult/a2o-wave.cmx").string() +
              " --skeleton " + skeleton_ + " --out " + first.string());
  ASSERT_TRUE(exported.is_object());
  EXPECT_EQ(exported["frames"], 40);
  EXPECT_EQ(exported["joints"], 29);

  const nlohmann::json imported = runJson("import bvh " + first.string() + " --skeleton " +
                                          skeleton_ + " --out " + skill.string());
  ASSERT_TRUE(imported.is_object());
  EXPECT_EQ(imported["frames"], 40);
  EXPECT_EQ(imported["mapped"]["L_ARM1"], "L_ARM1");
  EXPECT_TRUE(fs::exists(skill));
  EXPECT_TRUE(fs::exists(skill.string() + ".bcf"));
  EXPECT_TRUE(fs::exists(game_ / "GameData" / "Animation" / "Adult" / "xskill-a2o-bvhwave.cfp"));

  const nlohmann::json catalogue = runJson("catalogue --json " + game_.string());
  bool listed = false;
  for (const auto& entry : catalogue["entries"]) {
    if (entry["kind"] == "skill" &&
        entry["name"].get<std::string>().find("bvhwave") != std::string::npos) {
      listed = true;
    }
  }
  EXPECT_TRUE(listed);

  runJson("export bvh --skill " + skill.string() + " --skeleton " + skeleton_ + " --out " +
          second.string());
  const std::vector<double> a = motionValues(first), b = motionValues(second);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Angles near a half turn may come back as the same turn written the other way round.
    double d = std::fabs(a[i] - b[i]);
    d = std::fmin(d, std::fabs(360 - d));
    worst = std::fmax(worst, d);
  }
  EXPECT_LT(worst, 0.05);
}

TEST_F(BvhCommands, BrokenInputsNameTheFile) {
  const fs::path broken = out_ / "broken.bvh";
  std::ofstream(broken) << "HIERARCHY\nROOT Hips\n{\n";
  const CliRun run = runCli("import bvh " + broken.string() + " --skeleton " + skeleton_ +
                            " --out " + (out_ / "x.cmx").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(broken.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BVH file format error"), std::string::npos) << run.err;
  EXPECT_EQ(runCli("import bvh " + broken.string() + " --skeleton " + skeleton_).status, 2);
  EXPECT_EQ(runCli("export bvh --skeleton " + skeleton_ + " --out x.bvh").status, 2);
}

TEST_F(BvhCommands, GltfExportOfTheFigureWithASkill) {
  const nlohmann::json doc =
      runJson("export gltf " + game_.string() + " " + (out_ / "sim.glb").string() + " --skill " +
              (game_ / "GameData/Animation/Adult/a2o-wave.cmx").string());
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["joints"], 29);
  EXPECT_EQ(doc["frames"], 40);
  EXPECT_EQ(doc["pictures"], 4);
  EXPECT_GT(fs::file_size(out_ / "sim.glb"), 1000u);
  EXPECT_EQ(runCli("export gltf " + game_.string()).status, 2);
}

}  // namespace
