/*
 * Runs the skeleton command on generated and sample files and checks its JSON, its number format
 * and its error messages. Each test works in a folder that the fixture provides and removes. The
 * failure tests separate a file that cannot be parsed, a missing file and a readable file without
 * a skeleton, which share status 1 but differ in their message, from usage errors with status 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "model/SkeletonText.h"

namespace fs = std::filesystem;

namespace {

class SkeletonCommand : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testFolder("tavorin-cli"); }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(SkeletonCommand, PrintsBonesWithRestPositions) {
  const fs::path file = folder_ / "adult-skeleton.cmx";
  std::vector<TestBone> bones = humanoidBones();
  // 0.895995975 is a float whose shortest double form needs more than 9 digits.
  bones[12].q[0] = 0.895996f, bones[12].q[1] = -0.114075f, bones[12].q[2] = -0.425724f,
  bones[12].q[3] = -0.054202f;
  std::ofstream(file, std::ios::binary) << skeletonText(bones, true);
  const CliRun run = runCli("skeleton " + file.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["name"], "adult-skeleton");
  EXPECT_EQ(doc["adult"], true);
  ASSERT_EQ(doc["bones"].size(), 13u);
  const auto& head = doc["bones"][4];
  EXPECT_EQ(head["name"], "HEAD");
  EXPECT_EQ(head["parent"], 3);
  // -1 stands for a bone without a counterpart on the other side.
  EXPECT_EQ(head["mirror"], -1);
  EXPECT_NEAR(head["position"][1].get<double>(), 1.8, 1e-6);
  EXPECT_EQ(doc["bones"][5]["mirror"], 8);  // L_LEG and R_LEG
  // The rotation without a turn, with w first. The JSON library compares numbers by value, so
  // integers match reals here.
  EXPECT_EQ(doc["bones"][0]["rotation"], nlohmann::json::parse("[1, 0, 0, 0]"));
  // Reals carry 9 significant digits: enough to read back the float, no more.
  EXPECT_EQ(static_cast<float>(doc["bones"][6]["translation"][1].get<double>()), -0.45f);
  // The float nearest -0.45 is -0.44999998807..., which is -0.449999988 at 9 digits. A longer form
  // would contain the text that the next check rules out.
  EXPECT_NE(run.out.find("-0.449999988"), std::string::npos);
  EXPECT_EQ(run.out.find("-0.4499999880"), std::string::npos);
  EXPECT_NE(run.out.find("[0.895995975,"), std::string::npos);
  // No number anywhere carries more than 9 significant digits.
  const std::regex number("-?[0-9]+(\\.[0-9]+)?(e[-+]?[0-9]+)?");
  // Scans the raw text, because parsing would lose how many digits were printed.
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), number);
       it != std::sregex_iterator(); ++it) {
    // Drops the exponent, then the sign and point, then leading zeros, so that only significant
    // digits are counted: -0.449999988 becomes 449999988, which is 9. A plain 0 ends up empty and
    // passes.
    std::string digits = it->str(0).substr(0, it->str(0).find('e'));
    digits.erase(
        std::remove_if(digits.begin(), digits.end(), [](char c) { return c == '-' || c == '.'; }),
        digits.end());
    digits.erase(0, digits.find_first_not_of('0'));
    EXPECT_LE(digits.size(), 9u) << it->str(0);
  }
}

TEST_F(SkeletonCommand, FailuresAndUsage) {
  const fs::path broken = folder_ / "child-skeleton.cmx";
  // Too few lines for a skeleton, so the file opens but cannot be parsed.
  std::ofstream(broken, std::ios::binary) << "only\r\na\r\nfew\r\nlines\r\n";
  CliRun run = runCli("skeleton " + broken.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, broken.string() + ": Skeleton Load:\nFile format error\n");
  // A failure must leave stdout empty, so that a reader of the JSON never gets part of a document.
  EXPECT_TRUE(run.out.empty());

  run = runCli("skeleton " + (folder_ / "missing.cmx").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Skeleton files not found"), std::string::npos);

  EXPECT_EQ(runCli("skeleton").status, 2);
  EXPECT_EQ(runCli("no-such-command").status, 2);
  run = runCli("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("skeleton PATH"), std::string::npos);
}

TEST_F(SkeletonCommand, ASuitFileHoldsNoSkeleton) {
  const fs::path suits = fs::path(TAVORIN_SAMPLES_DIR) / "ts1" / "cmx-suits";
  // The emptiness test matters because an empty macro would leave a relative path, looked up in
  // the working directory.
  if (std::string(TAVORIN_SAMPLES_DIR).empty() || !fs::is_directory(suits)) {
    GTEST_SKIP() << "no sample files";
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(suits)) {
    const CliRun run = runCli("skeleton " + entry.path().string());
    EXPECT_EQ(run.status, 1) << entry.path();
    // These files are read without a format error, so the message differs from the one for a
    // broken file.
    EXPECT_EQ(run.err, entry.path().string() + " holds no skeleton\n");
    EXPECT_TRUE(run.out.empty());
    ++files;
  }
  // Without this count an empty folder would pass with nothing checked.
  EXPECT_EQ(files, 9);
}

}  // namespace
