#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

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
  std::ofstream(file, std::ios::binary) << skeletonText(humanoidBones(), true);
  const CliRun run = runCli("skeleton " + file.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["name"], "adult-skeleton");
  EXPECT_EQ(doc["adult"], true);
  ASSERT_EQ(doc["bones"].size(), 13u);
  const auto& head = doc["bones"][4];
  EXPECT_EQ(head["name"], "HEAD");
  EXPECT_EQ(head["parent"], 3);
  EXPECT_EQ(head["mirror"], -1);
  EXPECT_NEAR(head["position"][1].get<double>(), 1.8, 1e-6);
  EXPECT_EQ(doc["bones"][5]["mirror"], 8);  // L_LEG and R_LEG
  EXPECT_EQ(doc["bones"][0]["rotation"], nlohmann::json::parse("[1, 0, 0, 0]"));
  // Reals carry 9 significant digits: enough to read back the float, no more.
  EXPECT_EQ(static_cast<float>(doc["bones"][6]["translation"][1].get<double>()), -0.45f);
  EXPECT_NE(run.out.find("-0.449999988"), std::string::npos);
  EXPECT_EQ(run.out.find("-0.4499999880"), std::string::npos);
}

TEST_F(SkeletonCommand, FailuresAndUsage) {
  const fs::path broken = folder_ / "child-skeleton.cmx";
  std::ofstream(broken, std::ios::binary) << "only\r\na\r\nfew\r\nlines\r\n";
  CliRun run = runCli("skeleton " + broken.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Skeleton Load:\nFile format error\n");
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

}  // namespace
