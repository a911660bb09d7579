// What commands say when they fail: on stderr, naming the file, with the system's reason for a
// save that could not be written; a skill index a text container does not hold; numbers out
// of range; files too large for their format; temporary copies kept out of the game folder.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/mount.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

class FailureReports : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!game_.available()) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-cli-failures");
  }
  void TearDown() override {
#if !defined(_WIN32)
    if (mounted_) ::umount(small().c_str());
#endif
    fs::remove_all(out_);
  }
  std::string data(const std::string& name) const {
    return game_.path() + "/GameData/" + name;
  }
  std::string skeleton() const {
    return " --skeleton " + data("adult-skeleton.cmx");
  }
  std::string out(const char* name) const {
    return (out_ / name).string();
  }
  fs::path small() const {
    return out_ / "small";
  }
  // A file system of 16 KB, where one can be mounted.
  bool mountSmall() {
    fs::create_directories(small());
#if !defined(_WIN32)
    mounted_ = ::mount("tmpfs", small().c_str(), "tmpfs", 0, "size=16k") == 0;
#endif
    return mounted_;
  }

  TPrivateGameFolder game_;
  fs::path out_;
  bool mounted_ = false;
};

TEST_F(FailureReports, ATextContainerHoldsOnlySkillZero) {
  const std::string wave = data("Animation/Adult/a2o-wave.cmx");
  const std::vector<std::string> commands = {
      "skill " + wave + " 5" + skeleton(),
      "cfp " + wave + " 5" + skeleton(),
      "cfp-save " + wave + " 5" + skeleton() + " --out " + out("w.cmx"),
      "cfp-keys " + wave + " 5" + skeleton() + " --samples 4 --out " + out("w.kfd"),
      "loop-check --skill " + wave + " 5" + skeleton(),
      "mirror --skill " + wave + " 5" + skeleton() + " --out " + out("m.cmx"),
      "render " + game_.path() + " " + out("r.bmp") + " --skill " + wave + " 5 --frames 0..0",
  };
  for (const std::string& command : commands) {
    const CliRun run = runCli(command);
    EXPECT_EQ(run.status, 1) << command;
    // (The leak checker of a sanitized build may add its report of suppressions.)
    EXPECT_EQ(run.err.substr(0, run.err.find("-----")),
              nativePath(wave) + ": No skill at that index: a text container holds one\n")
        << command;
    EXPECT_TRUE(run.out.empty()) << command;
    // Index 0 is the one skill.
    std::string first = command;
    first.replace(first.find(" 5 "), 3, " 0 ");
    EXPECT_EQ(runCli(first).status, 0) << first;
  }
  EXPECT_FALSE(fs::exists(out("w.cmx.bcf")) && fs::file_size(out("w.cmx.bcf")) == 0);
}

TEST_F(FailureReports, EveryFailureIsOnStderrAndNamesItsFile) {
  const std::string notArchive = data("adult-skeleton.cmx");
  const CliRun archive = runCli("far list " + notArchive);
  EXPECT_EQ(archive.status, 1);
  EXPECT_EQ(archive.err, nativePath(notArchive) + ": Not a FAR archive (v1)\n");

  std::ofstream(out("bad.obj")) << "v 1 2\nf 1 2 9\n";
  const CliRun import = runCli("import obj " + game_.path() + " " + out("bad.obj"));
  EXPECT_EQ(import.status, 1);
  EXPECT_EQ(import.err.rfind(out("bad.obj") + ": ", 0), 0u) << import.err;

  // A folder named like the MDL's companion: nothing of the set is written.
  fs::create_directories(out("sim.mdc"));
  const CliRun mdl = runCli("export mdl " + game_.path() + " " + out("sim.mdl") + " --mode 2");
  EXPECT_EQ(mdl.status, 1);
  EXPECT_NE(mdl.err.find(out("sim.mdc") + ": cannot be replaced"), std::string::npos) << mdl.err;
  EXPECT_FALSE(fs::exists(out("sim.mdl")));

  // A library of gigabytes is too large, not missing.
  { std::ofstream(out("huge.psl")) << "POSELIBRARY6 1 0 0 0 0\n"; }
  fs::resize_file(out("huge.psl"), uint64_t{3} << 30);
  const CliRun huge = runCli("psl show " + out("huge.psl"));
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.err, out("huge.psl") + ": Load Poses:\nPose library too large\n");
}

TEST_F(FailureReports, AFullDiskSaysSoWithTheFile) {
  if (!mountSmall()) GTEST_SKIP() << "no small file system can be mounted here";
  const std::string obj = (small() / "sim.obj").string();
  const CliRun run = runCli("export obj " + game_.path() + " " + obj);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(small().string() + "/sim"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(small()));
}

TEST_F(FailureReports, ArchivedPartsAreCopiedOutsideTheGameFolder) {
  // The woman's head and body textures are in an archive; a link in the game folder named like
  // the old temporary copy is never followed, and nothing is left there.
  std::ofstream(out("outside.txt")) << "keep";
  linkOrStandIn(out("outside.txt"), fs::path(game_.path()) / "TavorinTemp1.tmp", "keep");
  const CliRun run =
      runCli("export mdl " + game_.path() + " " + out("sim.mdl") + " --type 1 --mode 2");
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(out("outside.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  fs::remove(fs::path(game_.path()) / "TavorinTemp1.tmp");
  for (const auto& item : fs::directory_iterator(game_.path())) {
    EXPECT_NE(item.path().filename().string().rfind("TavorinTemp", 0), 0u) << item.path();
  }
}

}  // namespace
