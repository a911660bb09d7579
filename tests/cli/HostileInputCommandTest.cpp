// The commands given game folders and output paths that are not what they expect: FIFOs and
// devices named like game files, files past their format's bound (sparse, so they cost no
// time), devices, FIFOs, folders and links as outputs.
// FIFOs, devices, POSIX permissions and file size limits: the POSIX systems' own hostile
// cases (Windows has its own in WindowsFilesTest.cpp).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Feeds the program pipes, devices, oversized files, broken links and unusable output targets, and
// checks that it ends in time with the expected status and message. The fixture builds these
// inputs in a scratch folder with fifo and sparse, and run adds a time limit and an empty stdin to
// each command. Tests that read huge files also compare largestCommandMb with a ceiling, since a
// command could give the right answer and still have loaded far too much. The remaining tests look
// at the disk afterwards to see what a save replaced or left behind.
class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = fs::path(TAVORIN_DEMO_DIR) / "GameData";
    if (!fs::exists(game_ / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-hostile");
  }
  void TearDown() override { fs::remove_all(out_); }

  // Runs the command with a time limit: a command that waits on a FIFO fails the test.
  CliRun run(const std::string& arguments) {
    // The arguments pass through a shell, so redirections work here and in the callers' strings. A
    // command stopped after 60 seconds returns 124, which no test expects.
    return runCli(arguments + " </dev/null", "tavorin-cli", 60);
  }
  std::string skeleton() const { return "--skeleton " + (game_ / "adult-skeleton.cmx").string(); }
  fs::path fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Opening a FIFO for reading normally blocks until a writer appears, and no test provides one.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
  }
  // Bytes, then nothing up to the size: made in an instant whatever the size.
  fs::path sparse(const fs::path& path, const std::string& start, uint64_t size) {
    fs::create_directories(path.parent_path());
    // The stream is closed at the end of this statement, so the start is on disk before truncate
    // extends the file. An existing file at this path loses its old content.
    std::ofstream(path, std::ios::binary) << start;
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
    return path;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path game_, out_;
};

// The largest resident size of any command run so far, in megabytes.
long largestCommandMb() {
  rusage usage{};
  // For children this is the peak of the largest single process waited for, not a sum. It never
  // falls during the test process, so earlier commands count too. Linux reports kilobytes, hence
  // the division.
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

// One byte over 256 MiB, 268435457, the smallest size past that bound.
constexpr uint64_t kPastTextBound = (uint64_t{256} << 20) + 1;
// The 64-bit operand matters: 3 * 2^30 = 3221225472 does not fit in a signed 32-bit integer.
constexpr uint64_t kThreeGb = uint64_t{3} << 30;

TEST_F(HostileInput, FifosAndDevicesAreNeverOpened) {
  const std::string pipe = fifo(out_ / "a2o-pipe.cmx").string();
  // Each input would trap a careless reader differently: the pipe blocks, /dev/zero never ends and
  // /dev/null is empty at once.
  for (const std::string& input : {pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
    for (const std::string& command :
         {"skeleton " + input, "skills " + input, "skill " + input + " 0 " + skeleton(),
          "cfp " + input + " " + skeleton(), "bmp " + input, "far list " + input}) {
      const CliRun r = run(command);
      EXPECT_EQ(r.status, 1) << command << "\n" << r.err << r.out;
    }
  }
  EXPECT_LT(largestCommandMb(), 200);
}

TEST_F(HostileInput, EachReaderStopsAtItsFormatsBound) {
  // Text formats and containers: refused by their size alone.
  const std::string text = sparse(out_ / "big.cmx", "// a skeleton\n", kPastTextBound).string();
  const std::string binary = sparse(out_ / "big.cmx.bcf", "", kPastTextBound).string();
  struct Case {
    std::string command;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"skeleton " + text, "Skeleton Load:\nFile format error"},
      {"skills " + text, "Unexpected data"},
      {"skill " + text + " " + skeleton(), "Unexpected data"},
      {"cfp " + text + " " + skeleton(), "Unexpected data"},
      {"skills " + binary, "Not all file read"},
      {"skill " + binary + " 0 " + skeleton(), "Not all file read"},
  };
  for (const Case& c : cases) {
    const CliRun r = run(c.command);
    EXPECT_EQ(r.status, 1) << c.command;
    // Status 1 alone could come from another failure, so the message must also match the reader
    // concerned.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << "\n" << r.err;
  }

  // A skill's CFP data past what its samples can take.
  const fs::path skill = out_ / "wave.cmx";
  fs::copy_file(game_ / "Animation" / "Adult" / "a2o-wave.cmx", skill);
  const auto header = nlohmann::json::parse(run("skill " + skill.string() + " " + skeleton()).out);
  // The test fills the path that the program itself reports, so it does not depend on how data
  // files are named.
  const fs::path cfp = header["cfp"].get<std::string>();
  sparse(cfp, "", kThreeGb);
  const CliRun frames = run("cfp " + skill.string() + " " + skeleton());
  EXPECT_EQ(frames.status, 1);
  EXPECT_NE(frames.err.find("Unexpected CFP length"), std::string::npos) << frames.err;

  // A bitmap is read as far as its headers say, however long the file.
  std::string bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                     0,   0,   0, 2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
  // Two rows of two 24-bit pixels need 6 bytes each, padded to 8, so 16 bytes of pixels follow the
  // 54 bytes of headers.
  bmp.resize(54 + 16, '\0');
  sparse(out_ / "big.bmp", bmp, kThreeGb);
  const CliRun picture = run("bmp " + (out_ / "big.bmp").string());
  EXPECT_EQ(picture.status, 0) << picture.err;
  EXPECT_EQ(nlohmann::json::parse(picture.out)["width"], 2);

  // A FAR archive's directory near its start: only the directory is read.
  std::string far = "FAR!byAZ";
  const auto u32 = [&](uint32_t v) {
    // Appends the lowest byte first; the cast keeps just the low eight bits of the shifted value.
    for (int i = 0; i < 4; ++i) far += static_cast<char>(v >> (8 * i));
  };
  u32(1);
  // The directory's position: 8 bytes of signature plus two four-byte numbers put it at 16,
  // directly after this field.
  u32(16);
  u32(1);
  u32(5);
  u32(5);
  u32(0);
  // The length of the name that follows; "a.skn.cmx" has 9 characters, and the two must be changed
  // together.
  u32(9);
  far += "a.skn.cmx";
  sparse(out_ / "big.far", far, kThreeGb);
  const CliRun listing = run("far list " + (out_ / "big.far").string());
  EXPECT_EQ(listing.status, 0) << listing.err;
  const auto members = nlohmann::json::parse(listing.out)["members"];
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["name"], "5000a.skn");

  // Meshes of both encodings, found through the catalogue of a game folder.
  const fs::path folder = out_ / "game";
  fs::create_directories(folder / "GameData");
  fs::copy_file(game_ / "adult-skeleton.cmx", folder / "GameData" / "adult-skeleton.cmx");
  fs::copy_file(game_ / "child-skeleton.cmx", folder / "GameData" / "child-skeleton.cmx");
  for (const char* name :
       {"xskin-b001mafit_01-PELVIS-BODY.skn", "xskin-b002mafit_01-PELVIS-BODY.bmf"}) {
    sparse(folder / "GameData" / "Skins" / name, "x\n", kPastTextBound);
    // The mesh command is given the name without its extension, so the program has to find the
    // file of either encoding itself.
    const std::string stem = fs::path(name).stem().string();
    const CliRun mesh = run("mesh " + folder.string() + " " + stem);
    EXPECT_EQ(mesh.status, 1) << name;
    EXPECT_NE(mesh.err.find("Invalid data"), std::string::npos) << name << "\n" << mesh.err;
  }

  EXPECT_LT(largestCommandMb(), 200);
}

TEST_F(HostileInput, TheCatalogueWalksPastWhatItMustNotRead) {
  const fs::path folder = out_ / "game";
  fs::create_directories(folder / "GameData" / "Animation");
  fs::copy_file(game_ / "adult-skeleton.cmx", folder / "GameData" / "adult-skeleton.cmx");
  fs::copy_file(game_ / "child-skeleton.cmx", folder / "GameData" / "child-skeleton.cmx");
  const fs::path animation = folder / "GameData" / "Animation";
  fifo(animation / "a2o-pipe.cmx");
  // The link's target is never created, so following it fails.
  fs::create_symlink("nowhere.cmx", animation / "a2o-dangling.cmx");
  // This large file is meant to be listed, unlike the others here; with the memory check below,
  // that shows it is not loaded whole.
  sparse(animation / "a2o-big.kfd", "KeyFrame 1 2 10\r\n", uint64_t{1} << 30);
  sparse(animation / "a2o-huge.cmx", "// text\n", kThreeGb);

  const CliRun listing = run("catalogue --json " + folder.string());
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> names;
  // The parsed document needs a name: looping directly over a member of a temporary would leave
  // the loop with a dangling reference.
  const auto document = nlohmann::json::parse(listing.out);
  for (const auto& entry : document["entries"]) {
    names.push_back(entry["name"].get<std::string>());
  }
  EXPECT_EQ(names, std::vector<std::string>{"a2o-big"});
  EXPECT_LT(largestCommandMb(), 200);

  // A file left out of the catalogue must still be accounted for when asked about by name.
  const auto why = nlohmann::json::parse(run("why " + folder.string() + " a2o-pipe.cmx").out);
  ASSERT_EQ(why["files"].size(), 1u);
  EXPECT_EQ(why["files"][0]["outcome"], "not catalogued");
}

// Output that cannot be written (a full disk) fails the run, for documents streamed in
// pieces as for the small ones.
TEST_F(HostileInput, OutputThatCannotBeWrittenFailsTheRun) {
  const fs::path wave = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  for (const std::string& command :
       {"cfp " + wave.string() + " " + skeleton(), "catalogue " + game_.string() + " --json",
        std::string("--help")}) {
    // Every write to /dev/full fails for lack of space. The redirection also leaves r.out of such
    // a run empty, so only the status and stderr can be checked.
    const CliRun full = run(command + " >/dev/full");
    EXPECT_EQ(full.status, 1) << command;
    EXPECT_NE(full.err.find("cannot write the output"), std::string::npos) << full.err;
    // The same command with a working output must succeed, which ties the failure above to the
    // output and not to the command.
    EXPECT_EQ(run(command + " >/dev/null").status, 0) << command;
  }
}

TEST_F(HostileInput, SavesReplaceOnlyRegularFiles) {
  const fs::path archive = game_ / "Skins" / "skins.far";
  const std::string pipe = fifo(out_ / "out.cmx").string();
  fs::create_directories(out_ / "folder.cmx");
  const fs::path wave = game_ / "Animation" / "Adult" / "a2o-wave.cmx";
  // Explicit strings are needed because all items of a braced list in a range loop must have one
  // type.
  for (const std::string& target :
       {std::string("/dev/null"), std::string("/dev/full"), pipe, (out_ / "folder.cmx").string()}) {
    const CliRun extract = run("far extract " + archive.string() + " 0 " + target);
    EXPECT_EQ(extract.status, 1) << target;
    EXPECT_NE(extract.err.find("Failed to open target file"), std::string::npos) << extract.err;
    const CliRun save = run("cfp-save " + wave.string() + " " + skeleton() + " --out " + target);
    EXPECT_EQ(save.status, 1) << target;
    EXPECT_NE(save.err.find("Failed to write"), std::string::npos) << save.err;
  }
  struct stat status;
  // lstat does not follow links, so a device swapped for a link would be noticed as well.
  ASSERT_EQ(::lstat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  ASSERT_EQ(::lstat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(fs::is_empty(out_ / "folder.cmx"));
  // The folder as output left no container or data file beside it.
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(out_)) left.push_back(item.path().filename());
  // Directory iteration has no defined order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.cmx", "out.cmx"}));

  // Through a link, the file it names is replaced and the link stays.
  fs::create_directories(out_ / "real");
  std::ofstream(out_ / "real" / "member.bin") << "old";
  // A relative link target is resolved from the folder holding the link, here out_, not from the
  // working directory.
  fs::create_symlink("real/member.bin", out_ / "member.bin");
  EXPECT_EQ(run("far extract " + archive.string() + " 0 " + (out_ / "member.bin").string()).status,
            0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out_ / "member.bin")));
  EXPECT_NE(read(out_ / "real" / "member.bin"), "old");
}

TEST_F(HostileInput, ASkillIndexPastTheContainersSkillsIsAnError) {
  const fs::path binary = game_ / "Animation" / "animations.cmx.bcf";
  const auto skills = nlohmann::json::parse(run("skills " + binary.string()).out)["skills"];
  ASSERT_FALSE(skills.empty());
  // Indices start at 0, so the count is the first invalid one: with 5 skills, 5 must fail and 4,
  // tried at the end, must work.
  const std::string past = std::to_string(skills.size());
  for (const std::string command : {"skill ", "cfp "}) {
    const CliRun r = run(command + binary.string() + " " + past + " " + skeleton());
    EXPECT_EQ(r.status, 1) << command << r.out;
    EXPECT_NE(r.err.find("Run off end of file"), std::string::npos) << command << r.err;
  }
  const CliRun last =
      run("skill " + binary.string() + " " + std::to_string(skills.size() - 1) + " " + skeleton());
  EXPECT_EQ(last.status, 0) << last.err;
}

}  // namespace

#endif  // !_WIN32
