/*
 * Checks folder listing, file stamps and partial file reads against real files in a temporary
 * folder. The fixture gives each test an empty folder of its own and deletes it afterwards.
 * Listing tests fill that folder, read it through a helper that returns sorted name and folder
 * pairs, and compare the result with a sorted expectation, because a directory has no fixed order.
 * The later tests call the stamping and reading functions directly and check their results at the
 * edges: empty, missing, longer than the buffer, past the end.
 */
#include "platform/FolderList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder is named after the running test, so tests of this fixture do not see each other's
// files.
class FolderList : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavorin-folderlist-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run that died before TearDown may have left; stray files would show
    // up in the listings.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& path, const std::string& text) {
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // when the helper returns. Binary mode keeps line ends and thus byte counts as written.
    std::ofstream(path, std::ios::binary) << text;
  }

  // The listing as sorted (name, folder) pairs.
  std::vector<std::pair<std::string, bool>> listed(const fs::path& folder, bool* opened) {
    platform::TFolderList list;
    *opened = list.read(folder.string());
    std::vector<std::pair<std::string, bool>> out;
    for (size_t i = 0; i < list.size(); ++i) {
      // The name is copied into a string of its own because the list is gone once the helper
      // returns.
      out.emplace_back(std::string(list.name(i)), list.isFolder(i));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
};

TEST_F(FolderList, ListsFilesAndFoldersWithoutDotEntries) {
  write(root_ / "b.kfd", "x");
  write(root_ / ".hidden", "x");
  write(root_ / "A Long Name With Spaces And More Than Sixteen Characters.bmp", "");
  fs::create_directories(root_ / "Skins" / "Inner");
  bool opened = false;
  const auto items = listed(root_, &opened);
  EXPECT_TRUE(opened);
  // In byte order: '.' comes before the capitals and those before 'b'. "Inner" is absent because a
  // listing does not go down into subfolders, and the empty .bmp file counts like any other.
  const std::vector<std::pair<std::string, bool>> expected = {
      {".hidden", false},
      {"A Long Name With Spaces And More Than Sixteen Characters.bmp", false},
      {"Skins", true},
      {"b.kfd", false}};
  EXPECT_EQ(items, expected);
}

TEST_F(FolderList, MatchesTheStandardDirectoryIterator) {
  // Together with the folders below this makes 320 entries, enough to show a listing that stops
  // early or loses names on the way.
  for (int i = 0; i < 300; ++i) write(root_ / ("file" + std::to_string(i) + ".skn"), "");
  for (int i = 0; i < 20; ++i) fs::create_directories(root_ / ("Folder" + std::to_string(i)));
  std::vector<std::pair<std::string, bool>> expected;
  for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
    expected.emplace_back(entry.path().filename().string(), entry.is_directory());
  }
  std::sort(expected.begin(), expected.end());
  bool opened = false;
  EXPECT_EQ(listed(root_, &opened), expected);
  EXPECT_TRUE(opened);
}

TEST_F(FolderList, LinksCountAsWhatTheyPointTo) {
  fs::create_directories(root_ / "Real");
  write(root_ / "file.bmp", "");
  std::error_code ec;
  // The error_code form reports a refusal instead of throwing, so a system that does not let the
  // user make links skips the test rather than failing it.
  fs::create_directory_symlink(root_ / "Real", root_ / "LinkToFolder", ec);
  if (ec) GTEST_SKIP() << "links cannot be made here";
  fs::create_symlink(root_ / "file.bmp", root_ / "LinkToFile", ec);
  fs::create_symlink(root_ / "missing", root_ / "Broken", ec);
  bool opened = false;
  const auto items = listed(root_, &opened);
  // "Broken" points to a name that was never made. It is still listed, as something that is not a
  // folder.
  const std::vector<std::pair<std::string, bool>> expected = {{"Broken", false},
                                                              {"LinkToFile", false},
                                                              {"LinkToFolder", true},
                                                              {"Real", true},
                                                              {"file.bmp", false}};
  EXPECT_EQ(items, expected);
}

TEST_F(FolderList, AMissingFolderOrAFileListsNothing) {
  write(root_ / "plain.txt", "text");
  // Starts as true so that the false expected below can only come from the read.
  bool opened = true;
  EXPECT_TRUE(listed(root_ / "missing", &opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_TRUE(listed(root_ / "plain.txt", &opened).empty());
  EXPECT_FALSE(opened);
}

TEST_F(FolderList, AReadAgainReplacesTheList) {
  fs::create_directories(root_ / "one");
  write(root_ / "one" / "a.bmp", "");
  write(root_ / "two.bmp", "");
  platform::TFolderList list;
  ASSERT_TRUE(list.read((root_ / "one").string()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.name(0), "a.bmp");
  // The second read uses the same object. It finds the folder "one" and "two.bmp"; had "a.bmp"
  // been kept from the first read, the size would be 3.
  ASSERT_TRUE(list.read(root_.string()));
  ASSERT_EQ(list.size(), 2u);
}

// The files the filter takes are stamped as fileStamp stamps them: regular files and links
// to them, never folders, other files or dangling links.
TEST_F(FolderList, StampsTheRegularFilesTheFilterTakes) {
  write(root_ / "a.kfd", "abc");
  write(root_ / "b.far", "archive");
  write(root_ / "c.bmp", "image");
  fs::create_directories(root_ / "d.kfd");
  std::error_code ec;
  fs::create_symlink(root_ / "a.kfd", root_ / "e.kfd", ec);
  // Tried only if the first link worked, so ec afterwards speaks for both and the link rows are
  // expected only where links exist.
  if (!ec) fs::create_symlink(root_ / "missing", root_ / "f.kfd", ec);
  const bool links = !ec;
  // Sets the two stamped files five hours apart, so a stamp mixed up between them or a fixed time
  // cannot pass.
  fs::last_write_time(root_ / "b.far",
                      fs::last_write_time(root_ / "a.kfd") - std::chrono::hours(5));
  platform::TFolderList list;
  ASSERT_TRUE(list.read(root_.string(), [](std::string_view name) {
    return name.ends_with(".kfd") || name.ends_with(".far");
  }));
  // Here the flag means stamped, not folder. "c.bmp" is turned down by the filter; "d.kfd" passes
  // it by name but is a folder.
  std::vector<std::pair<std::string, bool>> expected = {
      {"a.kfd", true}, {"b.far", true}, {"c.bmp", false}, {"d.kfd", false}};
  if (links) {
    expected.emplace_back("e.kfd", true);
    expected.emplace_back("f.kfd", false);
  }
  ASSERT_EQ(list.size(), expected.size());
  for (const auto& [name, stamped] : expected) {
    // The list is in no known order, so each name is searched for. An index equal to the size
    // means it was not found, and the assertion below stops before item() is called with it.
    size_t i = 0;
    while (i < list.size() && list.name(i) != name) ++i;
    ASSERT_LT(i, list.size()) << name;
    EXPECT_EQ(list.item(i).stamped, stamped) << name;
    platform::TFileStamp stamp;
    if (stamped) {
      ASSERT_TRUE(platform::fileStamp((root_ / name).string(), stamp)) << name;
      // For "e.kfd" both sides go through the link, so the stamps agree only if both treat it
      // alike.
      EXPECT_EQ(list.item(i).stamp, stamp) << name;
    }
  }
}

TEST_F(FolderList, ReadsTheStartOfAFile) {
  write(root_ / "short.kfd", "KeyFrame 2 10 10\r\n");
  // Longer than the 4096 byte buffer, with a different first byte to show that reading begins at
  // the start.
  std::string longText(10000, 'x');
  longText[0] = 'K';
  write(root_ / "long.kfd", longText);
  uint8_t buffer[4096];
  // 16 characters and the two of the line end make 18: the count is what was read, not the
  // buffer's size.
  EXPECT_EQ(platform::readFileStart((root_ / "short.kfd").string(), buffer, sizeof buffer), 18);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 18), "KeyFrame 2 10 10\r\n");
  EXPECT_EQ(platform::readFileStart((root_ / "long.kfd").string(), buffer, sizeof buffer), 4096);
  EXPECT_EQ(buffer[0], 'K');
  EXPECT_EQ(buffer[4095], 'x');
  write(root_ / "empty.kfd", "");
  // An empty file gives 0 and one that cannot be opened gives -1, so callers can tell them apart.
  EXPECT_EQ(platform::readFileStart((root_ / "empty.kfd").string(), buffer, sizeof buffer), 0);
  EXPECT_EQ(platform::readFileStart((root_ / "missing.kfd").string(), buffer, sizeof buffer), -1);
}

}  // namespace

namespace {

TEST_F(FolderList, ReadsAFileAtAnyOffset) {
  std::string text;
  // The byte at offset i is the letter i % 26, so any offset can be checked: 27 % 26 = 1, which is
  // 'b'.
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  write(root_ / "archive.far", text);
  platform::TReadOnlyFile file;
  EXPECT_FALSE(file.isOpen());
  ASSERT_TRUE(file.open((root_ / "archive.far").string()));
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 1000u);
  char out[4] = {};
  ASSERT_TRUE(file.readAt(27, out, 3));
  EXPECT_EQ(std::string(out, 3), "bcd");
  ASSERT_TRUE(file.readAt(0, out, 1));
  EXPECT_EQ(out[0], 'a');
  // 997 + 3 = 1000 ends exactly at the file's end and succeeds. One byte further fails as a whole
  // instead of giving a short read.
  EXPECT_TRUE(file.readAt(997, out, 3));
  EXPECT_FALSE(file.readAt(998, out, 3));
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(file.readAt(0, out, 1));
  EXPECT_FALSE(file.open((root_ / "missing.far").string()));
  // After a failed open the size is 0, not the 1000 of the file opened before.
  EXPECT_EQ(file.size(), 0u);
}

}  // namespace
