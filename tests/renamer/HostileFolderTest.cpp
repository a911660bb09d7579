// Folders that are not what the renamer expects: FIFOs and links named like resources, huge
// files, names that would hide a file, files that have their name already, missing folders.
// FIFOs, devices, POSIX permissions and file size limits: the POSIX systems' own hostile
// cases (Windows has its own in WindowsFilesTest.cpp).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "renamer/ResourceRenamer.h"
#include "tests/renamer/ResourceBuilder.h"

namespace fs = std::filesystem;
using namespace brindle_test;

namespace {

// Counts beeps beside the results: some files are passed over silently and others with a beep, so
// the reason alone doesn't tell the whole outcome.
class HostileFolderTest : public TempFolderTest {
 protected:
  // Flattens a run into one map, from a file's bare name to "-> new name" or to the reason it was
  // skipped, so a single comparison covers the folder. Files of one name in different folders
  // would overwrite each other here, so the tests that use it keep their files directly under the
  // root.
  std::map<std::string, std::string> run(bool removeTypeInfo) {
    renamer_.beep = [this] { ++beeps_; };
    std::map<std::string, std::string> outcome;
    for (const TRenameResult& r : renamer_.process(rootPath(), removeTypeInfo)) {
      outcome[fs::path(r.file).filename().string()] =
          r.wasRenamed() ? "-> " + fs::path(r.renamed).filename().string() : r.skipped;
    }
    return outcome;
  }

  TResourceRenamer renamer_;
  int beeps_ = 0;
};

// The peak, not the current size: ru_maxrss does not fall when memory is freed, so the difference
// of two calls is growth beyond the earlier peak. Linux counts it in kilobytes.
long maxResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(HostileFolderTest, EveryFilePassedOverIsReportedWithWhy) {
  // A blocking open of a FIFO for reading waits until somebody writes. Nobody does here, so the
  // kind has to be checked before the file is opened or the test hangs.
  ASSERT_EQ(::mkfifo((root_ / "pipe.6tx").c_str(), 0600), 0);
  fs::create_symlink("nowhere.6tx", root_ / "dangling.6tx");
  // The link names itself as its target, so following it can never arrive at a file.
  fs::create_symlink("looping.5gd", root_ / "looping.5gd");
  fs::create_directory(root_ / "folder");
  // Its name passes the extension filter although it leads to a folder.
  fs::create_directory_symlink(root_ / "folder", root_ / "tofolder.6li");
  writeBytes(root_ / "hidden.6tx", texture("_txtr"));
  writeBytes(root_ / "dotted.6tx", texture(".profile"));
  writeBytes(root_ / "plain.6tx", texture("plain.6tx"));  // no suffix: the name stays as it is
  writeBytes(root_ / "wall.6tx", texture("wall_txtr"));

  const std::map<std::string, std::string> expected = {
      {"pipe.6tx", skip_reason::kNotRegular},    {"dangling.6tx", skip_reason::kLink},
      {"looping.5gd", skip_reason::kLink},       {"tofolder.6li", skip_reason::kLink},
      {"hidden.6tx", skip_reason::kUnsafeName},  {"dotted.6tx", skip_reason::kUnsafeName},
      {"plain.6tx", skip_reason::kAlreadyNamed}, {"wall.6tx", "-> wall.txtr"},
  };
  // Equality also catches results too many: "folder" was walked and found empty, and must not turn
  // up.
  EXPECT_EQ(run(true), expected);
  // The hidden names beep, as a name that is no file name does; the file named already does not.
  EXPECT_EQ(beeps_, 2);
  EXPECT_FALSE(fs::exists(root_ / ".txtr"));
  EXPECT_FALSE(fs::exists(root_ / ".profile"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root_ / "pipe.6tx")));
}

TEST_F(HostileFolderTest, AHeaderIsReadNoFurtherThanItsBound) {
  // A header whose first string claims a gigabyte: the name after it is never reached, and the
  // file (sparse, so the test makes it in an instant) is not read to its end.
  std::vector<uint8_t> bytes;
  // The length bytes start at offset 4096: two words, 255 links of 16 bytes, then the item count
  // and type make 8 + 4080 + 8. They thus lie just past the first 4 KiB.
  putU32(bytes, TResourceHeader::kVersionMark);
  putU32(bytes, 255);
  for (int i = 0; i < 255 * 4; ++i) putU32(bytes, 0);
  putU32(bytes, 1);
  putU32(bytes, TResourceHeader::kTextureType);
  // Seven bits to a byte, lowest first, and the top bit says that more follow. Four empty groups
  // put the last byte at bit 28, and 4 << 28 is 1 << 30.
  for (uint8_t b : {0x80, 0x80, 0x80, 0x80, 0x04}) bytes.push_back(b);  // 1 << 30
  writeBytes(root_ / "huge.6tx", bytes);
  ASSERT_EQ(::truncate((root_ / "huge.6tx").c_str(), off_t{1} << 30), 0);
  const long before = maxResidentKb();
  EXPECT_EQ(run(true), (std::map<std::string, std::string>{{"huge.6tx", skip_reason::kNoName}}));
  // The limit is 64 MiB, a sixteenth of the file, so reading it whole into memory would show.
  EXPECT_LT(maxResidentKb() - before, 64 * 1024);
}

TEST_F(HostileFolderTest, FoldersThatCannotBeListedAreReported) {
  writeBytes(root_ / "sub" / "a.6tx", texture("a_txtr"));
  TResourceRenamer renamer;
  // Refuses a path with "sub" anywhere in it, so the root's own path must not contain those
  // letters. Other folders get their real listing.
  renamer.lister = [&](const std::string& folder, std::vector<TFolderEntry>& entries) {
    return folder.find("sub") == std::string::npos && listFolderEntries(folder, entries);
  };
  const std::vector<TRenameResult> results = renamer.process(rootPath(), true);
  // startListed speaks for the start folder alone. A folder further down that fails leaves it true
  // and gets a result of its own, while a.6tx inside it is not reported.
  EXPECT_TRUE(renamer.walker().startListed);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].folder);
  EXPECT_EQ(results[0].skipped, skip_reason::kCannotList);
  EXPECT_EQ(fs::path(results[0].file).filename(), "sub");

  // The same renamer goes on, with startListed still true from the walk before, so each walk has
  // to set it anew.
  renamer.lister = listFolderEntries;
  renamer.process((root_ / "missing").string(), true);
  EXPECT_FALSE(renamer.walker().startListed);
  renamer.process((root_ / "sub" / "a.6tx").string(), true);
  EXPECT_FALSE(renamer.walker().startListed);
}

TEST_F(HostileFolderTest, TheCommandLineFailsOnAFolderItCannotList) {
  const std::string cli = std::string(TAVORIN_BIN_DIR) + "/brindle-cli";
  if (!fs::exists(cli)) GTEST_SKIP() << "brindle-cli is not built";
  const std::string errors = (root_ / "errors.txt").string();
  // The second path exists but is a file, the very one that collects the error output.
  for (const fs::path& folder : {root_ / "no" / "such" / "folder", root_ / "errors.txt"}) {
    std::FILE* touch = std::fopen(errors.c_str(), "w");
    ASSERT_NE(touch, nullptr);
    std::fclose(touch);
    const std::string command =
        "\"" + cli + "\" \"" + folder.string() + "\" > /dev/null 2> \"" + errors + "\"";
    // system() returns a wait status, not the exit code, so it has to be taken apart before the
    // code can be compared.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << folder;
    EXPECT_EQ(WEXITSTATUS(status), 1) << folder;
    std::FILE* in = std::fopen(errors.c_str(), "r");
    ASSERT_NE(in, nullptr);
    // Zeroed so that a failed read leaves an empty string for the search below.
    char line[512] = {};
    EXPECT_NE(std::fgets(line, sizeof line, in), nullptr);
    std::fclose(in);
    EXPECT_NE(std::string(line).find("cannot list the folder"), std::string::npos) << line;
  }
}

}  // namespace

#endif  // !_WIN32
