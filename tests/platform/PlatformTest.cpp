/*
 * Tests path lookup, whole-file saves, renames and the millisecond clock against a real file
 * system. The file tests share a fixture that gives each one an empty folder named after the test,
 * plus helpers to write, read back and count files there. Results are judged by what is on disk
 * afterwards, so a refused operation must also leave names and contents as they were. The
 * path-splitting and clock tests need no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavorin-platform-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run that ended before TearDown may have left, since the folder name is the
    // same on every run of a test.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text is on disk for the next call.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const fs::path& path) {
    std::vector<uint8_t> bytes;
    // The marker keeps an unreadable file apart from an empty one, which gives "".
    if (!platform::readFile(path.string(), bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }
  // Counts only what lies directly in root_, so a temporary left beside a single saved file would
  // make this 2.
  size_t entries() {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(root_), fs::directory_iterator()));
  }

  fs::path root_;
};

TEST_F(PlatformFiles, GamePathsFindEachNameWhateverItsCase) {
  write(root_ / "gamedata" / "Skins" / "B001FAFit.bmp", "x");
  const std::string folder = root_.string();
  EXPECT_EQ(platform::nativeGamePath(folder, "\\GameData\\skins\\b001fafit.BMP"),
            (root_ / "gamedata" / "Skins" / "B001FAFit.bmp").string());
  // A name that does not exist is kept as written, so it can name a file to create.
  EXPECT_EQ(platform::nativeGamePath(folder, "\\GameData\\New\\file.txt"),
            (root_ / "gamedata" / "New" / "file.txt").string());
  // The exact case wins when both exist; where the file system ignores case (Windows) there is
  // one folder, and its own spelling is the one given back.
  write(root_ / "GameData" / "exact.txt", "y");
  // Where case matters, GAMEDATA names nothing and the new file sits in its own GameData.
  // Elsewhere the write went into the existing gamedata.
  const char* holder = fs::exists(root_ / "GAMEDATA") ? "gamedata" : "GameData";
  EXPECT_EQ(platform::nativeGamePath(folder, "\\GameData\\exact.txt"),
            (root_ / holder / "exact.txt").string());
  // With case kept apart, gamedata and GameData both match GAMEDATA, but only gamedata holds
  // Skins, so the search must end there.
  EXPECT_EQ(platform::findCaseInsensitive((root_ / "GAMEDATA" / "skins").string()),
            (root_ / "gamedata" / "Skins").string());
}

TEST(Paths, FolderAndFileNames) {
  EXPECT_EQ(platform::parentFolder("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(platform::parentFolder("c.txt"), "");
  // A file directly under the root keeps the slash, which sets it apart from the bare name above
  // with its empty parent.
  EXPECT_EQ(platform::parentFolder("/c.txt"), "/");
  EXPECT_EQ(platform::fileName("C:\\x\\y.bmp"), "y.bmp");
  EXPECT_TRUE(platform::equalsNoCase("GameData", "gAMEdATA"));
  EXPECT_FALSE(platform::equalsNoCase("GameData", "GameDat"));
}

TEST_F(PlatformFiles, AtomicSaveReplacesOnlyOnCommit) {
  const fs::path target = root_ / "library.psl";
  write(target, "old contents");
  {
    platform::TAtomicFile out;
    ASSERT_TRUE(out.open(target.string(), false));
    std::fputs("half a new file", out.file());
    // Abandoned: destroyed without commit.
  }
  EXPECT_EQ(read(target), "old contents");
  EXPECT_EQ(entries(), 1u);  // no temporary left behind

  ASSERT_TRUE(platform::writeFileAtomic(target.string(), "new", 3));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(entries(), 1u);

  // A save into a folder that does not exist fails and creates nothing.
  EXPECT_FALSE(platform::writeFileAtomic((root_ / "missing" / "x.psl").string(), "a", 1));
  // Never opened, so there is nothing to commit.
  platform::TAtomicFile none;
  EXPECT_FALSE(none.commit());
}

TEST_F(PlatformFiles, RenameNoReplaceNeverOverwrites) {
  const fs::path a = root_ / "a.6tx", b = root_ / "b.txtr";
  write(a, "first");
  write(b, "second");
  EXPECT_FALSE(platform::renameNoReplace(a.string(), b.string()));
  EXPECT_EQ(read(a), "first");
  EXPECT_EQ(read(b), "second");
  const fs::path c = root_ / "c.txtr";
  EXPECT_TRUE(platform::renameNoReplace(a.string(), c.string()));
  EXPECT_EQ(read(c), "first");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(platform::renameNoReplace((root_ / "gone").string(), (root_ / "d").string()));
}

TEST(Clock, MillisecondsMoveForward) {
  const uint32_t a = platform::milliseconds();
  const uint32_t b = platform::milliseconds();
  // Unsigned subtraction stays right when the counter wraps: 0xFFFFFFFF to 4 gives 5. A step back
  // by 1 gives 4294967295 and fails.
  EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
}

}  // namespace
