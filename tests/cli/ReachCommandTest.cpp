// pose --reach on the demo skeleton: from the rest pose and on a key of a keyframe animation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

class ReachCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    skeleton_ = fs::path(TAVORIN_DEMO_DIR) / "GameData" / "adult-skeleton.cmx";
    // A skip here leaves out the test body, but TearDown still runs. out_ is then an empty path,
    // and remove_all finds nothing to remove.
    if (!fs::exists(skeleton_)) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-reach");
  }
  void TearDown() override { fs::remove_all(out_); }

  // A wrong status is recorded without ending the test, and a failed or silent command gives a
  // null document. Callers therefore assert is_object() before they look up keys, since a const
  // document must hold the key it is asked for.
  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.status == 0 && !run.out.empty() ? nlohmann::json::parse(run.out) : nlohmann::json();
  }
  // Only builds the argument text. The skeleton option comes last, so callers can append further
  // options such as --kfd.
  std::string reach(const std::string& rest) {
    return "pose --reach " + rest + " --skeleton " + skeleton_.string();
  }

  fs::path skeleton_, out_;
};

TEST_F(ReachCommand, PrintsTheAnglesOfALimbThatReachedOrStretched) {
  // The third target differs from the first only in x, 3 instead of 0.3. That is out of the arm's
  // range, so the limb is stretched towards it and does not reach.
  const struct {
    const char* arguments;
    bool reached;
    bool stretched;
  } cases[] = {{"L_HAND 0.3 1.2 0.3", true, false},
               {"R_FOOT -0.1 0.3 -0.2", true, false},
               {"L_HAND 3 1.2 0.3", false, true}};
  for (const auto& c : cases) {
    const nlohmann::json doc = runJson(reach(c.arguments));
    ASSERT_TRUE(doc.is_object()) << c.arguments;
    EXPECT_EQ(doc["reached"], c.reached) << c.arguments;
    EXPECT_EQ(doc["stretched"], c.stretched) << c.arguments;
    ASSERT_EQ(doc["joints"].size(), 3u);
    // The small negative margin leaves room for rounding on a limb that is almost straight.
    EXPECT_GE(doc["bend"].get<double>(), -0.01) << c.arguments;
    for (const auto& joint : doc["joints"]) {
      EXPECT_EQ(joint["rotation"].size(), 4u);
      EXPECT_EQ(joint["angles"].size(), 3u);
    }
    // A stretched limb stops short of its target, so the distance is held to 0.001 only for those
    // that reached.
    if (c.reached) {
      EXPECT_LT(doc["distance"].get<double>(), 0.001) << c.arguments;
    }
  }
  EXPECT_EQ(runJson(reach("L_HAND 0.3 1.2 0.3"))["joints"][0]["name"], "L_ARM1");
}

TEST_F(ReachCommand, ReachesOnAKeyAndSavesIt) {
  const std::string keys = (out_ / "keys.kfd").string(), changed = (out_ / "reach.kfd").string();
  runJson("kfd new --skeleton " + skeleton_.string() + " --length 10 --out " + keys);
  // Reads one file and writes another, so the key made for 4 can be looked up in the result.
  const nlohmann::json doc =
      runJson(reach("L_HAND 0.3 1.2 0.3") + " --kfd " + keys + " --key 4 --out " + changed);
  ASSERT_TRUE(doc.is_object());
  EXPECT_TRUE(doc["reached"].get<bool>());
  const nlohmann::json shown = runJson("kfd show " + changed + " --skeleton " + skeleton_.string());
  ASSERT_TRUE(shown.is_object());
  const nlohmann::json& last = shown["poses"].back();
  EXPECT_EQ(last["time"], 4);
  // The key's rotation of the upper arm is the one printed (L_ARM1 is bone 8).
  const nlohmann::json& printed = doc["joints"][0]["rotation"];
  const nlohmann::json& stored = last["rotations"][8];
  // Two unit quaternions of the same rotation have a dot product of 1 or -1, because q and -q turn
  // alike, hence the fabs. The limit of 0.99999 allows about half a degree between them.
  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += printed[i].get<double>() * stored[i].get<double>();
  EXPECT_GT(std::fabs(dot), 0.99999);
  // Key 0 is left as it was.
  EXPECT_NE(shown["poses"][0]["rotations"][8], stored);
}

TEST_F(ReachCommand, RefusesJointsThatEndNoLimbAndBadArguments) {
  // The arguments are well formed but the joint ends no limb, so the status is 1 and the message
  // has to name the joint.
  const CliRun head = runCli(reach("HEAD 0 1 0"));
  EXPECT_EQ(head.status, 1);
  EXPECT_NE(head.err.find("HEAD"), std::string::npos) << head.err;
  EXPECT_EQ(runCli(reach("L_HAND 0 1")).status, 2);
  EXPECT_EQ(runCli(reach("L_HAND 0 1 x")).status, 2);
  // --key has no meaning without a --kfd file to take the key from, which makes this a usage
  // error. Below, both are given but the file does not exist, so the status is 1.
  EXPECT_EQ(runCli(reach("L_HAND 0 1 0") + " --key 3").status, 2);
  EXPECT_EQ(
      runCli(reach("L_HAND 0 1 0") + " --kfd " + (out_ / "none.kfd").string() + " --key 0").status,
      1);
}

}  // namespace
