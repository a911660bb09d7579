/*
 * Runs the program's psl commands on small files and checks the exit status, the JSON on stdout
 * and the messages on stderr. The fixture writes two skeletons and a library of one pose before
 * each test and removes their folder afterwards. Commands are chained through files: what add
 * writes, save copies, and show and picture then read the copy. The tests expect status 0 for
 * success, 1 for a command that fails on its data and 2 for arguments that do not fit together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRun.h"
#include "mesh/Builders.h"
#include "model/SkeletonText.h"

namespace fs = std::filesystem;

namespace {

class PslCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testFolder("tavorin-cli-psl");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before any command reads it.
    std::ofstream(folder_ / "adult-skeleton.cmx", std::ios::binary)
        << skeletonText(humanoidBones(), true);
    std::ofstream(folder_ / "child-skeleton.cmx", std::ios::binary)
        << skeletonText(humanoidBones(), false);
    // Starts with a space so that a test can append it straight after a path. The adult comes
    // first.
    skeletons_ = " --skeleton " + (folder_ / "adult-skeleton.cmx").string() + " --skeleton " +
                 (folder_ / "child-skeleton.cmx").string();
    // A version 1 library of one pose.
    std::string text = "POSELIBRARY 1\nReach up\nTime 0 2\n| 0 1 0.5 |\n| 0 0.9 0 |\n";
    // Rotations are written x, y, z, w in the file, while the JSON puts w first: 0 0.6 0 0.8 comes
    // out as 0.8, 0, 0.6, 0.
    text += "| 0 0 0 1 |\n| 0 0.6 0 0.8 |\n";
    std::ofstream(folder_ / "old.psl", std::ios::binary) << text;
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string at(const char* name) const { return (folder_ / name).string(); }

  fs::path folder_;
  std::string skeletons_;
};

TEST_F(PslCommand, ShowsAddsSavesAndWritesPictures) {
  CliRun run = runCli("psl show " + at("old.psl") + skeletons_);
  ASSERT_EQ(run.status, 0) << run.err;
  auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["displayName"], "old");
  ASSERT_EQ(doc["poses"].size(), 2u);  // with the adult's "Default"
  EXPECT_EQ(doc["poses"][0]["name"], "Reach up");
  EXPECT_EQ(doc["poses"][0]["slot"], -1);
  // The file has 0.5 here, yet 1.0 is expected from a version 1 library. The keyframe test below
  // expects its coordinate unchanged.
  EXPECT_EQ(doc["poses"][0]["pose"]["translations"][0][2], 1.0);
  EXPECT_EQ(doc["poses"][0]["pose"]["rotations"][1][0].get<float>(), 0.8f);  // w, x, y, z
  EXPECT_EQ(doc["poses"][0]["pose"]["rotations"][1][2].get<float>(), 0.6f);
  EXPECT_EQ(doc["poses"][1]["name"], "Default");
  EXPECT_EQ(doc["subsets"].size(), 2u);

  // The lambda is called on the spot and turns the byte vector into a string that the stream can
  // write whole, zero bytes included.
  std::ofstream(folder_ / "pic.bmp", std::ios::binary) << [] {
    const std::vector<uint8_t> b = bmpBytes({.width = 40, .height = 20, .bits = 24});
    return std::string(b.begin(), b.end());
  }();
  run =
      runCli("psl add " + at("old.psl") + " --name Wave --rest --comment \"hi there\" --picture " +
             at("pic.bmp") + " --out " + at("new.psl") + skeletons_);
  ASSERT_EQ(run.status, 0) << run.err;
  doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["version"], 6);
  ASSERT_EQ(doc["pictures"].size(), 1u);
  // The 40 by 20 picture is stored as 128 by 64, which keeps its 2 to 1 shape.
  EXPECT_EQ(doc["pictures"][0]["width"], 128);
  EXPECT_EQ(doc["pictures"][0]["height"], 64);
  EXPECT_FALSE(fs::exists(folder_ / "old.psi"));  // the input library is left alone

  run = runCli("psl save " + at("new.psl") + " --out " + at("copy.psl") + skeletons_);
  ASSERT_EQ(run.status, 0) << run.err;
  run = runCli("psl show " + at("copy.psl") + skeletons_);
  ASSERT_EQ(run.status, 0) << run.err;
  doc = nlohmann::json::parse(run.out);
  // A reference into doc, so doc must not be parsed again while wave is in use.
  const auto& wave = doc["poses"].back();
  EXPECT_EQ(wave["name"], "Wave");
  EXPECT_EQ(wave["comment"], "hi there");
  ASSERT_EQ(doc["pictures"].size(), 1u);
  // The pose finds its picture by this id, so the link has to survive both the add and the save.
  EXPECT_EQ(doc["pictures"][0]["id"], wave["imageId"]);
  EXPECT_EQ(doc["unusedPictures"], false);

  run = runCli("psl picture " + at("copy.psl") + " Wave --out " + at("wave.bmp"));
  ASSERT_EQ(run.status, 0) << run.err;
  // 54 bytes of BMP headers, then 64 rows of 128 * 3 = 384 bytes. 384 is a multiple of 4, so rows
  // need no padding, and the total is 24630.
  EXPECT_EQ(fs::file_size(folder_ / "wave.bmp"), 54u + 128 * 3 * 64);
  // This pose was never given a picture, so there is nothing to write.
  run = runCli("psl picture " + at("copy.psl") + " \"Reach up\" --out " + at("none.bmp"));
  EXPECT_EQ(run.status, 1);
}

TEST_F(PslCommand, AddsAKeyOfAKeyframeFile) {
  std::string kfd = "KeyFrame 2 10 10\ns Reach up\ne \n";
  kfd += "Time 0 2\n| 0 1 0 |\n| 0 0.9 0 |\n| 0 0 0 1 |\n| 0 0 0 1 |\n";
  kfd += "Time 9 2\n| 0 2 0 |\n| 0 0.9 0 |\n| 0 0 0 1 |\n| 0.6 0 0 0.8 |\n";
  std::ofstream(folder_ / "keys.kfd", std::ios::binary) << kfd;
  // Keys count from 0: --key 1 takes the second one, at time 9, whose first translation has y = 2
  // and whose second rotation has x = 0.6.
  CliRun run = runCli("psl add " + at("old.psl") + " --name Key --kfd " + at("keys.kfd") +
                      " --key 1 --out " + at("keyed.psl") + skeletons_);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  const auto& key = doc["poses"].back();
  EXPECT_EQ(key["name"], "Key");
  EXPECT_EQ(key["slot"], 0);
  EXPECT_EQ(key["pose"]["translations"][0][1].get<float>(), 2.0f);
  EXPECT_EQ(key["pose"]["rotations"][1][1].get<float>(), 0.6f);  // w, x, y, z
  // The file has keys 0 and 1 only. A number past the end is a failure of the data, not of usage.
  run = runCli("psl add " + at("old.psl") + " --name Key --kfd " + at("keys.kfd") +
               " --key 2 --out " + at("keyed.psl") + skeletons_);
  EXPECT_EQ(run.status, 1);
  // --rest and --kfd each name a source for the pose, so giving both is a usage error.
  EXPECT_EQ(runCli("psl add " + at("old.psl") + " --name K --rest --kfd " + at("keys.kfd") +
                   " --key 0 --out " + at("x.psl") + skeletons_)
                .status,
            2);
}

TEST_F(PslCommand, TheGameFolderGivesTheSkeletonsWhenNoneAreNamed) {
  if (!fs::is_directory(fs::path(TAVORIN_DEMO_DIR) / "GameData")) GTEST_SKIP() << "no demo folder";
  // The skeleton options are left out on purpose, so the "Default" pose and the two subsets can
  // only come from the game folder.
  const CliRun run = runCli("psl show " + at("old.psl") + " --game " + TAVORIN_DEMO_DIR);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc["poses"].size(), 2u);
  EXPECT_EQ(doc["poses"][1]["name"], "Default");
  EXPECT_EQ(doc["subsets"].size(), 2u);  // "All" for the adult and the child
}

TEST_F(PslCommand, ALoadFailurePrintsTheWholeMessage) {
  std::ofstream(folder_ / "bad.psl", std::ios::binary) << "POSELIBRARY5 1 0\nName\n";
  CliRun run = runCli("psl show " + at("bad.psl"));
  EXPECT_EQ(run.status, 1);
  // Compared whole, so a lost line or a missing path prefix fails too.
  EXPECT_EQ(run.err, at("bad.psl") + ": Load Poses:\nData error\n");
  run = runCli("psl show " + at("absent.psl"));
  EXPECT_EQ(run.err, at("absent.psl") + ": Load Poses:\nPose library not found\n");
  EXPECT_EQ(runCli("psl show").status, 2);
}

}  // namespace
