// Tests of the demo game folder kit. The layout checks parse every file themselves and use
// none of the program's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "make-gamedata/Bytes.h"
#include "tools/GameDataLayout.h"

namespace {

namespace fs = std::filesystem;
using gamedata_check::GameFile;

// Checks the game folder kit from two sides: the ready demo folder is only read, while folders
// with chosen seeds and scales are made by running the make-gamedata program through the shell.
// Both kinds are then parsed by gamedata_check, and the tests compare its counts, names and bytes.
// One test skips the program and calls the CFP encoder directly. Tests that make folders remove
// them at their end.
const fs::path kDemo = TAVORIN_DEMO_DIR;

// The command interpreter of Windows drops the outer quotes of a command that starts with one.
std::string shellCommand(const std::string& command) {
#ifdef _WIN32
  // The added outer pair is the one the interpreter drops, so the quotes around the program path
  // and the folder survive and paths with spaces stay whole.
  return "\"" + command + "\"";
#else
  return command;
#endif
}

// Runs make-gamedata into a fresh folder of the temporary directory.
fs::path makeFolder(const std::string& tag, const std::string& arguments) {
  // The test name and tag keep folders of different tests and runs apart, and the hash separates
  // build trees that share one temporary directory. There is no current test outside a running
  // one, so call this only from a test.
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path out = fs::temp_directory_path() /
                       ("tavorin-gamedata-" + test + "-" + tag + "-" +
                        std::to_string(std::hash<std::string>{}(TAVORIN_BIN_DIR) % 100000));
  // A test that stopped early leaves its folder behind, and old files would be counted with the
  // new ones.
  fs::remove_all(out);
  const std::string command = "\"" + (fs::path(TAVORIN_BIN_DIR) / "make-gamedata").string() +
                              "\" \"" + out.string() + "\" " + arguments;
  // ASSERT macros need a void function, so a failed run is reported here and the path is still
  // returned.
  EXPECT_EQ(std::system(shellCommand(command).c_str()), 0) << command;
  return out;
}

TEST(MakeGamedata, DemoFolderFilesKeepTheirLayouts) {
  const auto summary = gamedata_check::checkGameFolder(kDemo);
  EXPECT_GE(summary.meshes, 20);
  EXPECT_GE(summary.textures, 20);
  EXPECT_GE(summary.skills, 10);
  EXPECT_EQ(summary.keyframes, 1);
  EXPECT_EQ(summary.archives, 2);
  // at() throws when the extension was not found at all, which also fails the test.
  EXPECT_GT(summary.byExtension.at(".skn"), 0);
  EXPECT_GT(summary.byExtension.at(".bmf"), 0);
}

TEST(MakeGamedata, CfpErrorsNeverAddUpOverALongSlowRamp) {
  // Each step is a little off a table delta, so each delta code written is only close to the
  // change: the writer must carry on from the value a reader rebuilds.
  std::vector<std::vector<float>> runs(3);
  // The steps miss their table deltas by a factor below one, a factor above one with negative
  // sign, and a fixed offset. If errors added up, the third run alone would drift by about 299 x
  // 4e-7 = 1.2e-4, a hundred times the limit below.
  const float steps[] = {gamedata::cfpDelta(150) * 0.9993f, -gamedata::cfpDelta(140) * 1.04f,
                         gamedata::cfpDelta(160) + 4e-7f};
  for (int f = 0; f < 300; ++f) {
    // Each value is computed from the frame number, not by repeated adding, so the expected ramp
    // gathers no rounding error of its own.
    for (int r = 0; r < 3; ++r) runs[r].push_back(0.25f * static_cast<float>(r) + steps[r] * f);
  }
  const std::string bytes = gamedata::encodeCfp(runs);
  const auto samples = gamedata_check::decodeCfp(bytes);
  ASSERT_TRUE(samples.has_value());
  ASSERT_EQ(samples->size(), 900u);
  double worst = 0;
  for (std::size_t r = 0; r < 3; ++r) {
    // The samples lie run after run, so frame 5 of run 2 is at 2 * 300 + 5 = 605.
    for (std::size_t f = 0; f < 300; ++f)
      worst = std::max(worst, std::fabs(static_cast<double>((*samples)[r * 300 + f]) - runs[r][f]));
  }
  EXPECT_LT(worst, 1.2e-6);
  // The limit is 2250 bytes, half of the 4500 that 900 full values would take.
  EXPECT_LT(bytes.size(), 900u * 5 / 2);  // mostly delta codes, not full values of 5 bytes
}

TEST(MakeGamedata, RestSkeletonsStandUpright) {
  for (const bool adult : {true, false}) {
    SCOPED_TRACE(adult ? "adult" : "child");
    const std::string bytes = gamedata_check::readBytes(
        kDemo / "GameData" / (adult ? "adult-skeleton.cmx" : "child-skeleton.cmx"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.find("\r\n"), std::string::npos) << "game text files end lines with CR LF";
    const auto sk = gamedata_check::readTextSkeleton(bytes, adult);
    // Stops here on a wrong count, because the names are indexed next.
    ASSERT_EQ(sk.names.size(), 29u);
    EXPECT_EQ(sk.names[0], "ROOT");
    EXPECT_EQ(sk.names[1], "PELVIS");
    // A missing bone is reported and then read as bone 0, so the comparisons go on without a
    // negative index.
    auto at = [&](const char* name) {
      const int i = sk.find(name);
      EXPECT_GE(i, 0) << name;
      return sk.origin(i < 0 ? 0 : i);
    };
    // Head above pelvis above feet; toes in front (+Z); left bones on +X; hands below the
    // shoulders; knees between hips and feet.
    EXPECT_GT(at("HEAD")[1], at("NECK")[1]);
    EXPECT_GT(at("NECK")[1], at("PELVIS")[1]);
    for (const char* side : {"L_", "R_"}) {
      const std::string s = side;
      auto p = [&](const char* bone) { return at((s + bone).c_str()); };
      EXPECT_GT(at("PELVIS")[1], p("LEG1")[1]);
      EXPECT_GT(p("LEG1")[1], p("FOOT")[1]);
      EXPECT_GT(p("TOE0")[2], p("FOOT")[2]);
      EXPECT_LT(p("HAND")[1], p("ARM1")[1]);
      EXPECT_GT(p("HAND")[1], p("FOOT")[1]);
      // The sign mirrors the right side onto the left: a right bone at -0.2 gives 0.2, so one
      // comparison serves both.
      const double x = side[0] == 'L' ? 1 : -1;
      for (const char* bone : {"ARM1", "HAND", "LEG", "FOOT"})
        EXPECT_GT(x * p(bone)[0], 0) << s + bone;
    }
    EXPECT_NEAR(sk.height(), adult ? 1.53 : 0.98, 0.1);
  }
}

TEST(MakeGamedata, DefaultCharactersAreFoundByTheirNames) {
  // Names of the default characters' textures and meshes; the two given with an extension
  // are looked for without it.
  const char* const names[] = {
      "C001MAlgt_Ross",
      "xskin-C001MA_Ross-HEAD-HEADB",
      "B001MAFitlgt_relax",
      "xskin-b001mafit_01-PELVIS-BODY",
      "HMLOlgt",
      "xskin-hmlo-L_HAND-HANDML",
      "HMROlgt",
      "xskin-hmro-R_HAND-HANDMR",
      "C006FAlgt_deb",
      "xskin-c006fa_deb-HEAD-HEAD",
      "B008FAFitlgt_TWif",
      "xskin-b008fafit_01-PELVIS-BODY",
      "HFLOlgt",
      "xskin-hflo-L_HAND-HANDFL",
      "HFROlgt",
      "xskin-hfro-R_HAND-HANDFR",
      "C001MClgt_ave",
      "xskin-c001mc_ave-HEAD-HEAD",
      "B001MCChdlgt_boy01",
      "xskin-b001mcchd_01-PELVIS-BODYCHD",
      "C001FClgt_Amanda01",
      "xskin-c001fc_amanda-HEAD-HEAD",
      "B001FCChdlgt_girl02",
      "xskin-b001fcchd_01-PELVIS-BODYCHD",
  };
  const auto files = gamedata_check::readGameFolder(kDemo);
  for (const char* name : names) {
    int found = 0;
    for (const GameFile& f : files) {
      // A member's display name keeps its inner folders, so a default must be a top-level
      // member or a loose file.
      const std::string ext = f.extension();
      // The comparison is case-sensitive, and a mesh may be stored as .skn or .bmf.
      if ((ext == ".bmp" || ext == ".skn" || ext == ".bmf") &&
          f.name.find('\\') == std::string::npos && f.displayName() == name)
        ++found;
    }
    // Zero means the default is missing; two means the name is ambiguous, such as a loose file and
    // an archive member with the same name.
    EXPECT_EQ(found, 1) << name;
  }
}

TEST(MakeGamedata, SameSeedGivesTheSameBytes) {
  // The first two runs differ only in their output folder, so this also shows that the path does
  // not get into the bytes.
  const fs::path a = makeFolder("a", "--seed 7 --scale 40");
  const fs::path b = makeFolder("b", "--seed 7 --scale 40");
  const fs::path c = makeFolder("c", "--seed 8 --scale 40");
  const auto filesA = gamedata_check::readGameFolder(a);
  const auto filesB = gamedata_check::readGameFolder(b);
  const auto filesC = gamedata_check::readGameFolder(c);
  // The loop indexes all three lists by the size of the first, so unequal sizes must stop the
  // test.
  ASSERT_EQ(filesA.size(), filesB.size());
  ASSERT_EQ(filesA.size(), filesC.size());
  int differentSeedDiffers = 0;
  for (std::size_t i = 0; i < filesA.size(); ++i) {
    // The roots differ by tag, so only the paths below them can be equal.
    EXPECT_EQ(fs::relative(filesA[i].folder, a), fs::relative(filesB[i].folder, b));
    EXPECT_EQ(filesA[i].name, filesB[i].name);
    // Comparing inside EXPECT_TRUE makes a failure print the file name instead of the binary
    // contents.
    EXPECT_TRUE(filesA[i].bytes == filesB[i].bytes) << filesA[i].name;
    // Adds 1 for each file that changed with the seed; one is enough, as some files may not depend
    // on it.
    differentSeedDiffers += filesA[i].bytes != filesC[i].bytes;
  }
  EXPECT_GT(differentSeedDiffers, 0);
  for (const auto& dir : {a, b, c}) fs::remove_all(dir);
}

TEST(MakeGamedata, ScaleAddsClassifiedFilesAndMembers) {
  const fs::path base = makeFolder("base", "--seed 3");
  const fs::path scaled = makeFolder("scaled", "--seed 3 --scale 600");
  const auto before = gamedata_check::checkGameFolder(base);
  const auto after = gamedata_check::checkGameFolder(scaled);
  // Archives themselves are not classified, so the 600 are the loose files and members of the five
  // counted formats.
  EXPECT_EQ(after.classified() - before.classified(), 600);
  EXPECT_GT(after.archives, before.archives);
  EXPECT_GT(after.meshes, before.meshes);
  EXPECT_GT(after.textures, before.textures);
  EXPECT_GT(after.skills, before.skills);
  EXPECT_GT(after.keyframes, before.keyframes);
  fs::remove_all(base);
  fs::remove_all(scaled);
}

TEST(MakeGamedata, RerunRemovesTheFilesOfTheRunBefore) {
  const fs::path out = makeFolder("rerun", "--seed 2 --scale 30");
  const auto scaled = gamedata_check::readGameFolder(out);
  // This file lies among the kit's own output, so clearing whole folders on a rerun would delete
  // it.
  const fs::path kept = out / "GameData" / "Skins" / "mine.txt";
  gamedata_check::writeBytes(kept, "not written by the kit");
  // makeFolder would empty the folder first, so the second run is started by hand over the first
  // one's files.
  const std::string command = "\"" + (fs::path(TAVORIN_BIN_DIR) / "make-gamedata").string() +
                              "\" \"" + out.string() + "\" --seed 2";
  ASSERT_EQ(std::system(shellCommand(command).c_str()), 0);
  const auto plain = gamedata_check::readGameFolder(out);
  // A first run with the same seed and no scale shows how many files the rerun should leave.
  const fs::path fresh = makeFolder("fresh", "--seed 2");
  const auto expected = gamedata_check::readGameFolder(fresh);
  EXPECT_LT(plain.size(), scaled.size());
  EXPECT_EQ(plain.size(), expected.size() + 1);  // the file the kit did not write stays
  EXPECT_TRUE(fs::exists(kept));
  fs::remove_all(out);
  fs::remove_all(fresh);
}

TEST(MakeGamedata, RefusesBadArguments) {
  const std::string program = "\"" + (fs::path(TAVORIN_BIN_DIR) / "make-gamedata").string() + "\"";
  const fs::path out = fs::temp_directory_path() / "tavorin-gamedata-refused";
  const std::string quoted = " \"" + out.string() + "\"";
  // In order: no arguments, an option with neither folder nor value, a scale that is not a number,
  // and an unknown option.
  for (const std::string& args :
       {std::string(), std::string(" --scale"), quoted + " --scale x", quoted + " --bogus"}) {
#ifdef _WIN32
    // The refusals are expected, so their error text is kept out of the test output.
    const char* discard = " 2>NUL";
#else
    const char* discard = " 2>/dev/null";
#endif
    EXPECT_NE(std::system(shellCommand(program + args + discard).c_str()), 0) << args;
  }
  // Bad arguments must be refused before the output folder is created, even when the folder itself
  // was given correctly.
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
