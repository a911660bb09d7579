// The animation tools on the demo game folder: mirror, loop-check and psl blend.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// The rotation between two [w, x, y, z] arrays, in degrees.
double degreesBetween(const nlohmann::json& a, const nlohmann::json& b) {
  double dot = 0, la = 0, lb = 0;
  for (int i = 0; i < 4; ++i) {
    dot += a[i].get<double>() * b[i].get<double>();
    la += a[i].get<double>() * a[i].get<double>();
    lb += b[i].get<double>() * b[i].get<double>();
  }
  // The absolute value makes q and -q, which are the same rotation, count as no difference, and
  // the division by both lengths lets rounded arrays that are not quite unit be compared. The cap
  // at 1 keeps a rounding excess from turning acos into NaN. Example: [1, 0, 0, 0] against
  // [0.7071, 0, 0.7071, 0] has dot 0.7071, acos 45 degrees, doubled to 90.
  return 2 * std::acos(std::min(1.0, std::fabs(dot) / std::sqrt(la * lb))) * 180 / std::numbers::pi;
}

class AnimationToolCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    // The skip leaves SetUp before out_ is set. TearDown still runs, and remove_all on an empty
    // path finds nothing to delete.
    if (!fs::exists(game_ / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-tools");
  }
  void TearDown() override { fs::remove_all(out_); }

  // Checks the exit status with EXPECT, since ASSERT cannot be used in a function that returns a
  // value. A run that fails gives null JSON whatever it printed, so calls that expect status 1 or
  // 2 test the status alone.
  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.status == 0 && !run.out.empty() ? nlohmann::json::parse(run.out) : nlohmann::json();
  }
  // Starts with a blank so that it can be appended straight after another argument.
  std::string skeleton() const { return " --skeleton " + (game_ / "adult-skeleton.cmx").string(); }
  std::string animation(const char* name) const { return (game_ / "Animation" / name).string(); }
  std::string out(const std::string& name) const { return (out_ / name).string(); }

  fs::path game_, out_;
};

TEST_F(AnimationToolCommands, TheDemoSkillsMirrorSaveAndReadBackAndTwiceIsTheOriginal) {
  struct Case {
    // Begins with "--skill ", then the path and, for a container of several skills, the index. The
    // cut further down relies on that prefix.
    std::string input;
    int frames;
    bool symmetric;
  };
  // The jump is its own mirror image.
  const Case cases[] = {{"--skill " + animation("Adult/a2o-wave.cmx"), 40, false},
                        {"--skill " + animation("Adult/a2o-idle.cmx"), 60, false},
                        {"--skill " + animation("animations.cmx.bcf") + " 0", 32, false},
                        {"--skill " + animation("animations.cmx.bcf") + " 1", 24, true}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string once = out("once" + std::to_string(n) + ".cmx");
    // The increment stands here, after the first name is built, so both files of a case carry the
    // same number and no case overwrites another's.
    const std::string twice = out("twice" + std::to_string(n++) + ".cmx");
    const auto first = runJson("mirror " + c.input + skeleton() + " --out " + once);
    EXPECT_EQ(first["kind"], 2) << c.input;
    EXPECT_EQ(first["frames"], c.frames) << c.input;
    EXPECT_TRUE(fs::exists(once + ".bcf"));
    // Mirrors the file just written, so the saved skill has to be readable as well as right.
    runJson("mirror --skill " + once + skeleton() + " --out " + twice);

    // Drops the 8 characters of "--skill ". What is left, a path with perhaps " 0" or " 1" behind
    // it, is what cfp takes as its arguments.
    std::string source = c.input.substr(8);
    const auto original = runJson("cfp " + source + skeleton());
    const auto mirrored = runJson("cfp " + once + skeleton());
    const auto back = runJson("cfp " + twice + skeleton());
    // Has to stop the test on a mismatch, because the loops index the twice mirrored poses by the
    // original's frame count.
    ASSERT_EQ(back["frames"], original["frames"]);
    // worst holds the largest turn between the original and the twice mirrored skill, changed the
    // largest between the original and the once mirrored one, over all frames and joints.
    double worst = 0, changed = 0;
    for (size_t f = 0; f < original["poses"].size(); ++f) {
      const auto& a = original["poses"][f]["rotations"];
      for (size_t j = 0; j < a.size(); ++j) {
        worst = std::max(worst, degreesBetween(a[j], back["poses"][f]["rotations"][j]));
        changed = std::max(changed, degreesBetween(a[j], mirrored["poses"][f]["rotations"][j]));
      }
    }
    EXPECT_LT(worst, 0.01) << c.input;  // CFP files keep small steps to about 1e-6
    if (c.symmetric) {
      EXPECT_LT(changed, 0.01) << c.input;
    } else {
      // Without this a mirror that merely copied its input would pass the check on the way back.
      EXPECT_GT(changed, 1) << c.input;
    }
  }
}

TEST_F(AnimationToolCommands, KeyframeFilesMirrorIntoKeyframeFiles) {
  const auto mirrored = runJson("mirror --kfd " + animation("Adult/a2o-stretch.kfd") + skeleton() +
                                " --out " + out("m.kfd"));
  // Kind 1 is reported for a keyframe file, where the skills above report 2, and the frames
  // counted here are its keys.
  EXPECT_EQ(mirrored["kind"], 1);
  EXPECT_EQ(mirrored["frames"], 3);
  const auto keys = runJson("kfd show " + out("m.kfd") + skeleton());
  EXPECT_EQ(keys["keys"], 3);
  EXPECT_EQ(keys["length"], 30);

  // Status 2 answers a wrong command line, here no source and then two sources at once; status 1
  // answers a well formed command whose file cannot be read.
  runJson("mirror" + skeleton() + " --out " + out("x.kfd"), 2);
  runJson("mirror --kfd a --skill b" + skeleton() + " --out " + out("x.kfd"), 2);
  runJson("mirror --kfd " + out("absent.kfd") + skeleton() + " --out " + out("x.kfd"), 1);
}

TEST_F(AnimationToolCommands, LoopCheckReportsTheSeamAndMendsIt) {
  const auto wave = runJson("loop-check --skill " + animation("Adult/a2o-wave.cmx") + skeleton());
  EXPECT_EQ(wave["frames"], 40);
  ASSERT_TRUE(wave["worstJoint"].is_string());
  EXPECT_GT(wave["degrees"].get<double>(), 1);
  // Works out the worst joint again from the listed joints, so that the summary must agree with
  // the list. The strict comparison keeps the first of equal joints.
  double worst = 0;
  std::string worstName;
  for (const auto& joint : wave["joints"]) {
    if (joint["degrees"].get<double>() > worst) {
      worst = joint["degrees"].get<double>();
      worstName = joint["name"];
    }
  }
  EXPECT_EQ(wave["worstJoint"], worstName);
  EXPECT_EQ(wave["joints"][0]["name"], "ROOT");
  // Joint 0 has a translation to compare across the seam; joint 2 has rotations alone.
  EXPECT_TRUE(wave["joints"][0].contains("translation"));
  EXPECT_FALSE(wave["joints"][2].contains("translation"));

  const auto mended = runJson("loop-check --skill " + animation("Adult/a2o-wave.cmx") + skeleton() +
                              " --fix 10 --out " + out("wave.cmx"));
  // The outer figure stays the seam of the input even when mending; the result is reported in the
  // nested object.
  EXPECT_EQ(mended["degrees"], wave["degrees"]);
  EXPECT_LT(mended["mended"]["degrees"].get<double>(), 0.01);
  EXPECT_EQ(mended["mended"]["frames"], 40);
  EXPECT_TRUE(fs::exists(out("xskill-wave.cfp")));
  // The mended file itself reports what was printed.
  const auto again = runJson("loop-check --skill " + out("wave.cmx") + skeleton());
  EXPECT_EQ(again["degrees"], mended["mended"]["degrees"]);

  // The demo keyframe file already loops.
  const auto keys = runJson("loop-check --kfd " + animation("Adult/a2o-stretch.kfd") + skeleton());
  EXPECT_EQ(keys["degrees"], 0);
  // With no seam there is no worst joint to name, so the field is null and not an empty string.
  EXPECT_TRUE(keys["worstJoint"].is_null());

  // Mending needs somewhere to write, and a count of 0 is refused even with an output given; both
  // are command line errors.
  runJson("loop-check --skill " + animation("Adult/a2o-wave.cmx") + skeleton() + " --fix 3", 2);
  runJson("loop-check --skill " + animation("Adult/a2o-wave.cmx") + skeleton() + " --fix 0 --out " +
              out("x.cmx"),
          2);
}

TEST_F(AnimationToolCommands, PslBlendTurnsPartOfTheWay) {
  // A version 2 library: one pose of three joints (joint 2 a quarter turn about y), and a
  // subset of joint 2 alone.
  std::ofstream(out("turn.psl"), std::ios::binary)
      << "POSELIBRARY2 1 2\nTurn\nTime 0 3\n| 0 0 0 |\n| 0 1.2 0 |\n| 0 0 0 1 |\n| 0 0 0 1 |\n"
         "| 0 0.7071068 0 0.7071068 |\nSpine\n000001\n";
  // Weight 0 leaves the starting pose untouched, which gives the base for the comparisons below.
  // It has all 29 joints of the skeleton, although the library pose has three.
  const auto rest = runJson("psl blend " + out("turn.psl") + " Turn --weight 0" + skeleton());
  ASSERT_EQ(rest["rotations"].size(), 29u);
  const auto full = runJson("psl blend " + out("turn.psl") + " Turn --weight 100" + skeleton());
  ASSERT_EQ(full["rotations"].size(), 3u);  // the plain apply: a copy of the pose
  // The library text holds x, y, z, w and the JSON prints w, x, y, z, so y is at index 2 here.
  EXPECT_NEAR(full["rotations"][2][2].get<double>(), 0.7071068, 1e-6);

  const auto half = runJson("psl blend " + out("turn.psl") + " Turn --weight 50" + skeleton());
  EXPECT_EQ(half["pose"], "Turn");
  EXPECT_EQ(half["rotations"].size(), 29u);
  // Half the weight must give half the angle from the starting rotation. Comparing angles, not
  // components, keeps the check independent of how that joint stands at the start.
  EXPECT_NEAR(degreesBetween(half["rotations"][2], rest["rotations"][2]),
              degreesBetween(full["rotations"][2], rest["rotations"][2]) / 2, 1e-3);
  // Translations blend linearly: a starting height of 1.0 would give (1.0 + 1.2) / 2 = 1.1.
  EXPECT_NEAR(half["translations"][1][1].get<double>(),
              (rest["translations"][1][1].get<double>() + 1.2) / 2, 1e-5);

  const auto subset =
      runJson("psl blend " + out("turn.psl") + " Turn --weight 50 --subset Spine" + skeleton());
  EXPECT_EQ(subset["subset"], "Spine");
  EXPECT_EQ(subset["rotations"][2], half["rotations"][2]);
  // The subset leaves out joint 1, so its height must stay exactly at the start value, not halfway
  // to 1.2.
  EXPECT_EQ(subset["translations"], rest["translations"]);
  for (size_t j = 0; j < 29; ++j) {
    if (j == 2) continue;
    EXPECT_EQ(subset["rotations"][j], rest["rotations"][j]) << j;
  }

  // From a key of a keyframe file.
  const auto keyed =
      runJson("psl blend " + out("turn.psl") + " Turn --weight 100 --subset Spine --kfd " +
              animation("Adult/a2o-stretch.kfd") + " --key 1" + skeleton());
  // At full weight the starting key no longer shows in joint 2: its y is the library's own value.
  EXPECT_NEAR(keyed["rotations"][2][2].get<double>(), 0.7071068, 1e-6);

  // A weight above 100 or one that is no number is a command line error, status 2. A pose or
  // subset name that the library lacks is found out after reading it, status 1.
  runJson("psl blend " + out("turn.psl") + " Turn --weight 101" + skeleton(), 2);
  runJson("psl blend " + out("turn.psl") + " Turn --weight half" + skeleton(), 2);
  runJson("psl blend " + out("turn.psl") + " Nobody --weight 5" + skeleton(), 1);
  runJson("psl blend " + out("turn.psl") + " Turn --weight 5 --subset None" + skeleton(), 1);
}

}  // namespace
