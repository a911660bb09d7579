// The keyframe commands on the demo game folder's keyframe animation and skills.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Numbers of two JSON documents of the same shape agree to within tol (files keep six
// decimals).
void expectNear(const nlohmann::json& a, const nlohmann::json& b, double tol = 1e-5) {
  // The types must match exactly before anything is read from them, and the library counts whole
  // numbers and reals as different types, so 1 against 1.0 fails here. ASSERT leaves only the
  // current call; the callers further up go on with their next element.
  ASSERT_EQ(a.type(), b.type());
  if (a.is_number()) {
    EXPECT_NEAR(a.get<double>(), b.get<double>(), tol);
  } else if (a.is_array()) {
    // Checked before the loop, which indexes b with a's positions and would run past a shorter b.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) expectNear(a[i], b[i], tol);
  } else if (a.is_object()) {
    // Walks the keys of a alone: a key that b lacks makes at() throw, while an extra key in b goes
    // unnoticed.
    for (auto it = a.begin(); it != a.end(); ++it) expectNear(it.value(), b.at(it.key()), tol);
  } else {
    EXPECT_EQ(a, b);
  }
}

// Runs the keyframe commands on the demo files and keeps what they write in a folder of its own,
// removed after each test. The helpers return pieces of a command line that the tests join by
// hand, so skeleton() starts with a blank and can follow another argument directly.
class KeyframeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    // The skip returns from SetUp with out_ still empty. TearDown runs all the same, and
    // remove_all on an empty path finds nothing to remove.
    if (!fs::exists(game_ / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-kfd");
  }
  void TearDown() override { fs::remove_all(out_); }

  // Runs a command, checks its exit status and parses what it printed. The status check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value; parsing therefore
  // goes on after a wrong status, and a command that printed nothing yields a null document.
  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out);
  }
  std::string skeleton() const { return " --skeleton " + (game_ / "adult-skeleton.cmx").string(); }
  std::string stretch() const {
    return (game_ / "Animation" / "Adult" / "a2o-stretch.kfd").string();
  }
  std::string out(const std::string& name) const { return (out_ / name).string(); }

  fs::path game_, out_;
};

// The stretch lasts 30 frames, or 990 ms, so a frame takes 33 ms. The three times asked for are
// its start, its middle and its very end.
TEST_F(KeyframeCommands, ShowPrintsKeysAndPlayback) {
  const auto shown = runJson("kfd show " + stretch() + skeleton() + " --at 0 --at 495 --at 990");
  EXPECT_EQ(shown["kind"], 1);
  EXPECT_EQ(shown["keys"], 3);
  EXPECT_EQ(shown["span"], 30);
  EXPECT_EQ(shown["length"], 30);
  EXPECT_EQ(shown["bounce"], false);
  EXPECT_TRUE(shown["startPose"].is_null());
  ASSERT_EQ(shown["poses"].size(), 3u);
  EXPECT_EQ(shown["poses"][0]["time"], 0);
  // Frames count from 0, so the last key of a span of 30 sits at 29.
  EXPECT_EQ(shown["poses"][2]["time"], 29);
  EXPECT_EQ(shown["poses"][0]["translations"].size(), 2u);
  EXPECT_EQ(shown["poses"][0]["rotations"][0].size(), 4u);
  ASSERT_EQ(shown["at"].size(), 3u);
  EXPECT_EQ(shown["at"][1]["ms"], 495);
  // 495 ms / 33 ms = frame 15, halfway through the animation.
  EXPECT_EQ(shown["at"][1]["pose"]["time"], 15);
  EXPECT_EQ(shown["at"][0]["pose"]["rotations"], shown["poses"][0]["rotations"]);
  EXPECT_EQ(shown["at"][2]["pose"]["rotations"], shown["poses"][0]["rotations"]);  // wrapped
  // The exit status tells failures apart: 1 for a file that cannot be loaded, 2 for a command line
  // that is incomplete or malformed.
  EXPECT_EQ(runCli("kfd show " + out("none.kfd") + skeleton()).status, 1);
  EXPECT_EQ(runCli("kfd show " + stretch()).status, 2);
  EXPECT_EQ(runCli("kfd show " + stretch() + skeleton() + " --at x").status, 2);
}

// Converting writes one pose for each frame, so a key's time serves as the index of the frame that
// must hold the same rotations. The length is in milliseconds here (30 frames x 33 = 990), where
// the kfd commands give it in frames.
TEST_F(KeyframeCommands, ConvertSavesASkillWithTheKeysAtTheirFrames) {
  const auto converted =
      runJson("kfd convert " + stretch() + skeleton() + " --out " + out("stretch.cmx"));
  EXPECT_EQ(converted["frames"], 30);
  EXPECT_EQ(converted["length"], 990);
  // Saving under one name also writes a binary container and the frame data beside it.
  EXPECT_TRUE(fs::exists(out_ / "stretch.cmx.bcf"));
  EXPECT_TRUE(fs::exists(out_ / "xskill-stretch.cfp"));
  const auto keys = runJson("kfd show " + stretch() + skeleton());
  const auto frames = runJson("cfp " + out("stretch.cmx") + skeleton());
  ASSERT_EQ(frames["frames"], 30);
  for (int k = 0; k < 3; ++k) {
    const int f = keys["poses"][k]["time"];
    expectNear(keys["poses"][k]["rotations"], frames["poses"][f]["rotations"]);
  }
  // A last key off the span: nothing to convert.
  std::ofstream(out_ / "short.kfd") << "KeyFrame 2 30 30\ns \ne \nTime 0 0\n| 0 0 0 |\n"
                                       "| 0 0 0 |\nTime 20 0\n| 0 0 0 |\n| 0 0 0 |\n";
  // This file's last key is at 20, where the stretch, also of 30 frames, ends on 29.
  const CliRun bad =
      runCli("kfd convert " + out("short.kfd") + skeleton() + " --out " + out("short.cmx"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Unexpected length"), std::string::npos);
}

TEST_F(KeyframeCommands, EditRunsTheOperationsInOrderAndSaves) {
  // The order matters: the key has to be added at 5 before it can move to 7, and --key 7 finds it
  // only after the move. Scaling comes last, so the times before it are still on the 30 frame
  // scale.
  const auto edited = runJson("kfd edit " + stretch() + skeleton() + " --out " + out("e.kfd") +
                              " --add-key 5 --move-key 5 7 --rotate 3 0 0 90 --key 7 --scale 60");
  EXPECT_EQ(edited["keys"], 4);
  EXPECT_EQ(edited["length"], 60);
  // Keys come in order of time, so the added key is second, after the one at 0.
  const int moved = edited["poses"][1]["time"];
  EXPECT_EQ(moved, 14);  // 7 frames, scaled from 30 to 60
  const auto again = runJson("kfd show " + out("e.kfd") + skeleton());
  expectNear(again["poses"], edited["poses"]);
  // The same edit without the turn, as the reference for what the turn alone changed.
  const auto before = runJson("kfd edit " + stretch() + skeleton() + " --out " + out("f.kfd") +
                              " --add-key 5 --move-key 5 7 --scale 60");
  // Only the joint turned at that key differs from the same key without the turn.
  const auto& turned = edited["poses"][1]["rotations"];
  const auto& plain = before["poses"][1]["rotations"];
  for (size_t j = 0; j < plain.size(); ++j) {
    if (j != 3) expectNear(turned[j], plain[j]);
  }
  // The bound is far above the 1e-5 allowed for rounding in files, so only a real turn passes.
  EXPECT_GT(std::abs(turned[3][0].get<double>() - plain[3][0].get<double>()), 0.05);
  EXPECT_EQ(runCli("kfd edit " + stretch() + skeleton() + " --out " + out("g.kfd") +
                   " --rotate NOBONE 1 2 3 --key 0")
                .status,
            2);
}

// With no end pose the new animation bounces: its span is half the length, 20 / 2 = 10, and its
// second key sits on the span's last frame, 9.
TEST_F(KeyframeCommands, NewAndSkillKeys) {
  const auto made = runJson("kfd new" + skeleton() + " --length 20 --out " + out("new.kfd"));
  EXPECT_EQ(made["keys"], 2);
  EXPECT_EQ(made["bounce"], true);
  EXPECT_EQ(made["span"], 10);
  EXPECT_EQ(made["poses"][1]["time"], 9);
  expectNear(runJson("kfd show " + out("new.kfd") + skeleton())["poses"], made["poses"]);
  // 3 is the shortest length, as in the window's "New Key Frame"; lengths outside what an
  // animation can hold are usage errors that say the range.
  EXPECT_EQ(runCli("kfd new" + skeleton() + " --length 3 --out " + out("three.kfd")).status, 0);
  // Two values just below and at the bottom of the range, and one far above the top. At 33 ms a
  // frame the upper limit of 65075262 frames comes to 2147483646 ms, which still fits a signed
  // 32-bit number.
  for (const char* length : {"2", "0", "2000000000"}) {
    const CliRun run =
        runCli("kfd new" + skeleton() + " --length " + length + " --out " + out("n.kfd"));
    EXPECT_EQ(run.status, 2) << length;
    EXPECT_NE(run.err.find("--length takes 3 to 65075262 frames"), std::string::npos) << run.err;
  }
  // Scaling may go down to a single frame, unlike the length of a new animation, so the refused
  // values start at 0.
  for (const char* scale : {"0", "-3", "2000000000"}) {
    const CliRun run = runCli("kfd edit " + out("new.kfd") + skeleton() + " --out " + out("s.kfd") +
                              " --scale " + scale);
    EXPECT_EQ(run.status, 2) << scale;
    EXPECT_NE(run.err.find("--scale takes 1 to 65075262 frames"), std::string::npos) << run.err;
  }
  // A refused command must leave no output file behind.
  EXPECT_FALSE(fs::exists(out("n.kfd")));
  EXPECT_FALSE(fs::exists(out("s.kfd")));

  const std::string wave = (game_ / "Animation" / "Adult" / "a2o-wave.cmx").string();
  const auto skill = runJson("cfp " + wave + skeleton());
  // Four samples cut the skill into four stretches, which takes five keys, the last on the final
  // frame.
  const auto keys = runJson("cfp-keys " + wave + skeleton() + " --samples 4 --out " + out("w.kfd"));
  const int frames = skill["frames"];
  EXPECT_EQ(keys["keys"], 5);
  EXPECT_EQ(keys["length"], frames);
  EXPECT_EQ(keys["poses"][4]["time"], frames - 1);
  const int second = keys["poses"][1]["time"];
  // Whole division, rounding down: a skill of 30 frames would have this key at 7.
  EXPECT_EQ(second, frames / 4);
  expectNear(keys["poses"][1]["rotations"], skill["poses"][second]["rotations"]);
}

// A pose library of the demo skeleton's rest pose ("Rest") and the stretch's raised arms
// ("Reach up", a name with a blank), made by the pose library command.
class KeyframeLibrary : public KeyframeCommands {
 protected:
  void SetUp() override {
    KeyframeCommands::SetUp();
    // The skip in the base SetUp returns only from that function, so it has to be asked about here
    // before any command runs.
    if (IsSkipped()) return;
    library_ = out("poses.psl");
    // Each add reads one library and writes another, so a small handwritten one starts the chain:
    // seed.psl, then a.psl with "Rest", then poses.psl with both poses.
    std::ofstream(out("seed.psl"), std::ios::binary)
        << "POSELIBRARY 1\nSeed\nTime 0 2\n| 0 1 0 |\n| 0 1 0 |\n| 0 0 0 1 |\n| 0 0 0 1 |\n";
    ASSERT_EQ(runCli("psl add " + out("seed.psl") + " --name Rest --rest --out " + out("a.psl") +
                     skeleton())
                  .status,
              0);
    // Key 1 is the stretch's second key, which the tests read back as poses[1] for comparison. The
    // quotes keep the name with its blank a single argument.
    ASSERT_EQ(runCli("psl add " + out("a.psl") + " --name \"Reach up\" --kfd " + stretch() +
                     " --key 1 --out " + library_ + skeleton())
                  .status,
              0);
  }
  // The stretch with its first line naming a start pose.
  std::string stretchStartingAt(const std::string& pose) {
    std::ifstream in(stretch());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t line = text.find("\ns ");
    EXPECT_NE(line, std::string::npos);
    // The match begins at the newline before the line, so the search for the line's end starts one
    // character later; from the same place it would find that newline again, and the new line
    // would be inserted in front of the old one instead of replacing it.
    text.replace(line, text.find('\n', line + 1) - line, "\ns " + pose);
    // Each call overwrites the same file, so a test must be done with one pose name before asking
    // for another.
    const std::string path = out("named.kfd");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string library() const { return " --library " + library_; }

  std::string library_;
};

TEST_F(KeyframeLibrary, ShowTakesTheStartPoseFromTheLibrary) {
  const auto reach = runJson("kfd show " + stretch() + skeleton())["poses"][1];
  const std::string named = stretchStartingAt("Reach up");
  // Without the library the file's own first key; with it the library's pose, by name.
  const auto plain = runJson("kfd show " + named + skeleton());
  EXPECT_TRUE(plain["startPose"].is_null());
  const auto shown = runJson("kfd show " + named + skeleton() + library() + " --at 0");
  EXPECT_EQ(shown["startPose"], "Reach up");
  EXPECT_TRUE(shown["endPose"].is_null());
  EXPECT_EQ(shown["poses"][0]["time"], 0);
  // The library's pose takes the place of the first key's, while the key keeps its time of 0. The
  // last key stays as in the file, since no end pose was found.
  expectNear(shown["poses"][0]["rotations"], reach["rotations"]);
  expectNear(shown["at"][0]["pose"]["rotations"], reach["rotations"]);
  expectNear(shown["poses"][2], plain["poses"][2]);
  // Shows that the two poses do differ; otherwise the comparisons above would pass even with the
  // library ignored.
  EXPECT_NE(plain["poses"][0]["rotations"], shown["poses"][0]["rotations"]);
  // A name the library does not hold names no pose.
  EXPECT_TRUE(
      runJson("kfd show " + stretchStartingAt("Nobody") + skeleton() + library())["startPose"]
          .is_null());
  EXPECT_EQ(runCli("kfd show " + stretch() + skeleton() + " --library " + out("no.psl")).status, 1);
  EXPECT_EQ(runCli("kfd show " + stretch() + skeleton() + " --library").status, 2);
}

TEST_F(KeyframeLibrary, NewGoesFromTheStartPoseToTheEndPoseAndKeepsTheirNames) {
  const auto reach = runJson("kfd show " + stretch() + skeleton())["poses"][1];
  // Giving an end pose makes a one-way animation: no bounce, and the last key on frame 30 - 1 = 29
  // with the end pose's rotations.
  const auto made = runJson("kfd new" + skeleton() + library() +
                            " --start Rest --end \"Reach up\" --length 30 --out " + out("t.kfd"));
  EXPECT_EQ(made["keys"], 3);
  EXPECT_EQ(made["bounce"], false);
  EXPECT_EQ(made["length"], 30);
  EXPECT_EQ(made["startPose"], "Rest");
  EXPECT_EQ(made["endPose"], "Reach up");
  EXPECT_EQ(made["poses"][2]["time"], 29);
  expectNear(made["poses"][2]["rotations"], reach["rotations"]);
  // The file names both poses, and loads with them again.
  std::ifstream in(out("t.kfd"));
  std::string first, second, third;
  // The comma operator runs the three reads from left to right, so the names land in second and
  // third.
  std::getline(in, first), std::getline(in, second), std::getline(in, third);
  EXPECT_EQ(second, "s Rest");
  EXPECT_EQ(third, "e Reach up");
  const auto again = runJson("kfd show " + out("t.kfd") + skeleton() + library());
  EXPECT_EQ(again["startPose"], "Rest");
  EXPECT_EQ(again["endPose"], "Reach up");
  expectNear(again["poses"], made["poses"]);

  // A bounce on the start pose.
  const auto bounce = runJson("kfd new" + skeleton() + library() +
                              " --start \"Reach up\" --length 20 --out " + out("b.kfd"));
  EXPECT_EQ(bounce["keys"], 2);
  EXPECT_EQ(bounce["bounce"], true);
  EXPECT_EQ(bounce["startPose"], "Reach up");
  EXPECT_TRUE(bounce["endPose"].is_null());
  // In a bounce the start pose is also what the second key holds.
  expectNear(bounce["poses"][1]["rotations"], reach["rotations"]);

  // A pose the library lacks, or a start pose without a library or a library without one.
  const CliRun lacking = runCli("kfd new" + skeleton() + library() +
                                " --start Rest --end Nobody --length 30 --out " + out("x.kfd"));
  // A pose missing from the library is found out only once the library is read, and exits with 1;
  // the wrong combinations of options below are usage errors and exit with 2.
  EXPECT_EQ(lacking.status, 1);
  EXPECT_NE(lacking.err.find("Nobody"), std::string::npos) << lacking.err;
  EXPECT_FALSE(fs::exists(out("x.kfd")));
  EXPECT_EQ(
      runCli("kfd new" + skeleton() + " --start Rest --length 30 --out " + out("x.kfd")).status, 2);
  EXPECT_EQ(
      runCli("kfd new" + skeleton() + library() + " --length 30 --out " + out("x.kfd")).status, 2);
  EXPECT_EQ(
      runCli("kfd new" + skeleton() + library() + " --end Rest --length 30 --out " + out("x.kfd"))
          .status,
      2);
}

}  // namespace
