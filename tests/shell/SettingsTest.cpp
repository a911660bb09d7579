// The settings file: private-profile reads and writes in an injected folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Settings.h"

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so tests of this fixture do not share a settings
    // file.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("tavorin-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run are removed, and "config" is not created here: a test starts
    // with no settings folder until it writes.
    std::filesystem::remove_all(folder_);
    platform::setSettingsFolder((folder_ / "config").string());
  }
  void TearDown() override {
    platform::setSettingsFolder("");
    std::filesystem::remove_all(folder_);
  }
  // Replaces the whole file. Binary mode keeps the "\r\n" and "\n" of a test's text as given.
  void writeText(const std::string& text) {
    std::filesystem::create_directories(folder_ / "config");
    std::ofstream(folder_ / "config" / "Tavorin7.ini", std::ios::binary) << text;
  }
  std::string readText() {
    std::ifstream in(folder_ / "config" / "Tavorin7.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path folder_;
};

// Three lookups that must miss: no file at all, a file without the section, and a section without
// the key.
TEST_F(SettingsFile, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "X", 100, "Tavorin7.ini"), 100);
  writeText("[Texture]\nView=1\n");
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "X", 100, "Tavorin7.ini"), 100);
  EXPECT_EQ(platform::getPrivateProfileInt("Texture", "Mode", 7, "Tavorin7.ini"), 7);
}

TEST_F(SettingsFile, ValuesReadAsAtoiWithNamesInAnyCase) {
  // "abc" reads as 0 and not as the default, since the key exists; "300px" stops at the first
  // non-digit and gives 300. X stands in two sections with 250 and 9, so a lookup that ignored
  // sections would fail.
  writeText("; comment\r\n[frame]\r\nx = 250\r\nY=-12\r\nW=abc\r\nH=300px\r\n[Texture]\r\nX=9\r\n");
  struct Case {
    const char* section;
    const char* key;
    int expected;
  } cases[] = {{"Frame", "X", 250},
               {"FRAME", "y", -12},
               {"Frame", "W", 0},
               {"Frame", "H", 300},
               {"texture", "x", 9}};
  // The default 42 is none of the expected values, so a missed key cannot pass.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::getPrivateProfileInt(c.section, c.key, 42, "Tavorin7.ini"), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST_F(SettingsFile, WritesCreateTheFolderFileSectionAndKey) {
  ASSERT_TRUE(platform::writePrivateProfileString("Frame", "X", "120", "Tavorin7.ini"));
  ASSERT_TRUE(platform::writePrivateProfileString("Frame", "W", "640", "Tavorin7.ini"));
  ASSERT_TRUE(platform::writePrivateProfileString("Texture", "View", "1", "Tavorin7.ini"));
  // W joins the existing section below X, and a new section is set off by a blank line.
  EXPECT_EQ(readText(), "[Frame]\nX=120\nW=640\n\n[Texture]\nView=1\n");
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "W", 0, "Tavorin7.ini"), 640);
}

TEST_F(SettingsFile, RewritingAKeyReplacesItInPlaceAndKeepsOtherLines) {
  writeText("; mine\n[Frame]\nX=1\n\n[Other]\nx=5\n");
  ASSERT_TRUE(platform::writePrivateProfileString("frame", "x", "77", "Tavorin7.ini"));
  ASSERT_TRUE(platform::writePrivateProfileString("Frame", "M", "0", "Tavorin7.ini"));
  // The line takes the caller's spelling, so "X=1" becomes "x=77". The new M goes after the
  // section's last key, before the blank line, and the x of [Other] stays 5.
  EXPECT_EQ(readText(), "; mine\n[Frame]\nx=77\nM=0\n\n[Other]\nx=5\n");
}

}  // namespace

namespace {

TEST_F(SettingsFile, AFileTooLargeForSettingsIsNeitherReadNorReplaced) {
  // 64 MB of blank lines after a real value: nothing of it is read, and a write keeps it.
  writeText("[Frame]\nX=7\n");
  // Growing the file pads it with zero bytes and leaves X=7 at its start, so the default 100 shows
  // that the size alone turned the file away.
  std::filesystem::resize_file(folder_ / "config" / "Tavorin7.ini", uint64_t{64} << 20);
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "X", 100, "Tavorin7.ini"), 100);
  EXPECT_FALSE(platform::writePrivateProfileString("Frame", "Y", "3", "Tavorin7.ini"));
  // The unchanged size shows that the failed write did not truncate or replace the file.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "config" / "Tavorin7.ini"), uint64_t{64} << 20);
  // Just within the bound it is read as any settings file.
  writeText("[Frame]\nX=7\n" + std::string((1 << 20) - 12, '\n'));
  // The two lines take 12 bytes, so with the padding the file is exactly 1 << 20 = 1048576 bytes,
  // a size that is still accepted.
  EXPECT_EQ(platform::getPrivateProfileInt("Frame", "X", 100, "Tavorin7.ini"), 7);
  EXPECT_TRUE(platform::writePrivateProfileString("Frame", "Y", "3", "Tavorin7.ini"));
}

}  // namespace
