// The sps commands of tavorin-cli on a world started on the demo game folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Root: Loop*3 (a2o-walk, 32 frames), then a Wait; Sim2: nothing; Both: one action.
const char kState[] =
    "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 5 1 0 4 0 0\nN 1 1 4 2 0 3\nN 4 2 0 3 0 0\n"
    "A a2o-walk\n|End\n|Start\nN 0 0 0 1 0 0\n|End\n|Start\nN 0 0 0 1 0 0\nN 4 1 0 2 0 0\n"
    "A a2o-wave\nA a2o-walk\n|End\nSelected 0\n";

// Each test gets a scratch folder with kState written to run.sps, and runs the CLI on that file
// and the demo game folder. A test may overwrite state_ to try other trees. Sequences are numbered
// from 0 on the command line and in the output.
class SequencerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!game_.available()) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-sps");
    state_ = (out_ / "run.sps").string();
    // The unnamed stream closes at the end of the statement, so the text is on disk before a
    // command reads it. Opening the file this way again later replaces its whole content.
    std::ofstream(state_) << kState;
  }
  // gtest calls this after a skipped SetUp too; out_ is then still empty and there is nothing to
  // remove.
  void TearDown() override {
    if (!out_.empty()) fs::remove_all(out_);
  }
  // A wrong status is reported with the command's error text but does not stop the test. A command
  // that prints nothing gives a null value, because parsing an empty string would throw.
  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out);
  }
  std::string game() const { return game_.path(); }

  TPrivateGameFolder game_;
  fs::path out_;
  std::string state_;
};

// The state file holds the wait before the loop and its action; the output must follow the tree
// instead: root, loop, action, wait.
TEST_F(SequencerCommands, ShowListsTheTreesInDisplayOrder) {
  const auto shown = runJson("sps show " + game() + " " + state_);
  ASSERT_EQ(shown["sequences"].size(), 3u);
  EXPECT_EQ(shown["selected"], 0);
  EXPECT_EQ(shown["figures"], 4);
  const auto& nodes = shown["sequences"][0]["nodes"];
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]["label"], "Root");
  EXPECT_TRUE(nodes[0]["parent"].is_null());
  // Children are given by node number, not by index: 2 is the loop and 4 the wait. Node 3 is
  // missing because it belongs to the loop.
  EXPECT_EQ(nodes[0]["children"], nlohmann::json::parse("[2, 4]"));
  EXPECT_EQ(nodes[1]["label"], "Loop *3");
  EXPECT_EQ(nodes[1]["b"], 3);
  EXPECT_EQ(nodes[2]["animations"], nlohmann::json::parse(R"(["a2o-walk"])"));
  EXPECT_EQ(nodes[3]["type"], 5);
  const auto& both = shown["sequences"][2];
  EXPECT_EQ(both["slots"], 4);
  // The action names two animations for four slots, so the other two show the placeholder.
  EXPECT_EQ(both["nodes"][1]["animations"],
            nlohmann::json::parse(R"(["a2o-wave", "a2o-walk", "<Edit>", "<Edit>"])"));

  // This text breaks off inside the first sequence, which is a data error (status 1); leaving out
  // the state file below is a usage error (status 2).
  std::ofstream(state_) << "TavorinSPS 1\n|Start\n";
  const CliRun bad = runCli("sps show " + game() + " " + state_);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Unexpected data in file"), std::string::npos);
  EXPECT_EQ(runCli("sps show " + game()).status, 2);
}

TEST_F(SequencerCommands, ValidateTheSelectedOrTheGivenSequence) {
  EXPECT_EQ(runJson("sps validate " + game() + " " + state_),
            nlohmann::json::parse(R"({"message": null, "node": null})"));
  // Sequence 1 has only its root, so there is a message but no node to point at.
  EXPECT_EQ(runJson("sps validate " + game() + " " + state_ + " --sequence 1"),
            nlohmann::json::parse(R"({"message": "No commands defined", "node": null})"));
  // Node 2 is the random node and node 3 its only child, one short of the two required.
  std::ofstream(state_) << "TavorinSPS 1\n|Start\nN 3 1 0 2 0 0\nN 4 2 0 3 0 0\nA a2o-walk\n"
                           "|End\n|Start\n|End\n|Start\n|End\nSelected 0\n";
  EXPECT_EQ(runJson("sps validate " + game() + " " + state_),
            nlohmann::json::parse(
                R"({"message": "Random nodes should have at least 2 children", "node": 2})"));
  EXPECT_EQ(runCli("sps validate " + game() + " " + state_ + " --sequence 3").status, 2);
}

TEST_F(SequencerCommands, SaveWritesWhatReadsBackTheSame) {
  const std::string copy = (out_ / "copy.sps").string();
  runJson("sps save " + game() + " " + state_ + " --out " + copy);
  // The two files are compared through what show prints, so the saved text itself may differ in
  // layout.
  EXPECT_EQ(runJson("sps show " + game() + " " + copy),
            runJson("sps show " + game() + " " + state_));
  EXPECT_EQ(
      runCli("sps save " + game() + " " + state_ + " --out " + (out_ / "none" / "x.sps").string())
          .status,
      1);
}

TEST_F(SequencerCommands, RunListsEveryNodeEnteredOnTheSimulatedClock) {
  // The walk lasts 32 frames: each action ends 1023 ms after it started (1056 ms for the
  // first, started by the update that found the root), the wait holds until released.
  const auto ran = runJson("sps run " + game() + " " + state_ + " --ms 4100 --release-at 4000");
  // Times are multiples of a 33 ms update. The loop enters node 3 three times, 31 updates apart.
  // The release at 4000 comes after update 121 (3993 ms), so update 122 at 4026 acts on it and the
  // tree starts over at node 2.
  const auto expected = nlohmann::json::parse(R"({"events": [
      {"ms": 33, "node": 2, "type": "loop", "animations": []},
      {"ms": 33, "node": 3, "type": "action", "animations": ["a2o-walk"]},
      {"ms": 1056, "node": 3, "type": "action", "animations": ["a2o-walk"]},
      {"ms": 2079, "node": 3, "type": "action", "animations": ["a2o-walk"]},
      {"ms": 3102, "node": 4, "type": "wait", "animations": []},
      {"ms": 4026, "node": 2, "type": "loop", "animations": []},
      {"ms": 4026, "node": 3, "type": "action", "animations": ["a2o-walk"]}], "state": 1})");
  EXPECT_EQ(ran, expected);
  // With no release the run is still held by the wait entered at 3102, hence state 2; the run
  // above stopped during an action, state 1.
  EXPECT_EQ(runJson("sps run " + game() + " " + state_ + " --ms 3500")["state"], 2);

  // Both at twice the speed: the walk of figure 2 ends the action first.
  const auto both =
      runJson("sps run " + game() + " " + state_ + " --ms 1200 --sequence 2 --speed 2");
  std::vector<int> times;
  for (const auto& event : both["events"]) times.push_back(event["ms"].get<int>());
  // Entries are now 15 updates, 495 ms, apart: 33, 528, 1023. The next would come at 1518, past
  // the 1200 ms asked for.
  EXPECT_EQ(times, (std::vector<int>{33, 528, 1023}));

  // An invalid sequence does not run.
  const CliRun refused = runCli("sps run " + game() + " " + state_ + " --ms 100 --sequence 1");
  // sps validate reports the same problem as JSON with status 0; here it is a failure on the error
  // stream.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("No commands defined"), std::string::npos);
  EXPECT_EQ(runCli("sps run " + game() + " " + state_).status, 2);
  EXPECT_EQ(runCli("sps run " + game() + " " + state_ + " --ms 100 --speed 6").status, 2);
}

}  // namespace
