/*
 * Drives the renamer over folders of small built resource files and checks what it leaves behind.
 * Most tests write files whose headers hold chosen names, run the rename through the fixture, then
 * compare the file names on disk, the reason given for each skipped file and the number of beeps.
 * The walker can also be fed by a replaced lister, which lets tests invent huge or overlong
 * folders or change a real one between listing and opening. The last test starts the command line
 * program and compares its output as JSON.
 */
#include "renamer/ResourceRenamer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "renamer/NameRules.h"
#include "tests/renamer/ResourceBuilder.h"

namespace fs = std::filesystem;
using namespace brindle_test;

namespace {

// GoogleTest builds a new fixture for each test, so the beep count starts at zero and a lister
// replaced in one test does not reach the next.
class RenamerTest : public TempFolderTest {
 protected:
  // An empty folder argument means the temporary root. Only the beep handler is set here, so a
  // lister that a test installed beforehand stays in use. Beeps add up if a test calls this more
  // than once.
  std::vector<TRenameResult> run(bool removeTypeInfo, const fs::path& folder = {}) {
    renamer_.beep = [this] { ++beeps_; };
    return renamer_.process(folder.empty() ? rootPath() : folder.string(), removeTypeInfo);
  }
  // Binary mode keeps the bytes as they are on disk, without newline translation. A file that
  // cannot be opened reads as an empty string, so comparing it with real content fails.
  std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TResourceRenamer renamer_;
  int beeps_ = 0;
};

// The parameter is the removeTypeInfo flag, so each test body runs once with the type information
// cut and once with it kept.
class RenamerBoxTest : public RenamerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RenamerBoxTest, RenamesAfterTheSuffixRules) {
  const bool checked = GetParam();
  writeBytes(root_ / "33DB4080.6tx", texture("wall_txtr"));
  writeBytes(root_ / "3AFDFD2C.5gd", geometry("chair_tslocator_gmdc"));
  writeBytes(root_ / "41C6A0D1.6TX", texture("plain"));  // capitals pass the filter
  // This header holds a usable name, but 7tx does not pass the extension filter, so the file must
  // keep its name in both runs.
  writeBytes(root_ / "7AF23654.7tx", texture("ignored_txtr"));

  run(checked);
  // The vectors are compared element by element, so the names stand in sorted order, digits before
  // letters. For example, wall_txtr gives wall.txtr when checked and wall_txtr.txtr when
  // unchecked.
  const std::vector<std::string> expected =
      checked ? std::vector<std::string>{"7AF23654.7tx", "chair.gmdc", "plain", "wall.txtr"}
              : std::vector<std::string>{"7AF23654.7tx", "chair_tslocator_gmdc.gmdc", "plain",
                                         "wall_txtr.txtr"};
  EXPECT_EQ(filesUnder(root_), expected);
  EXPECT_EQ(beeps_, 0);
}

// The last argument turns the flag into a readable ending for the test name, where GoogleTest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Box, RenamerBoxTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Checked" : "Unchecked"; });

TEST_F(RenamerTest, SecondOfTwoResourcesOfOneNameBeepsAndKeepsItsName) {
  writeBytes(root_ / "a.6tx", texture("wall_txtr"));
  writeBytes(root_ / "b.6tx", texture("wall_txtr"));
  writeBytes(root_ / "c.6tx", texture("door_txtr"));
  writeBytes(root_ / "door.txtr", {'m', 'i', 'n', 'e'});  // a file that is already there

  // a.6tx takes wall.txtr first, so b.6tx finds its target occupied, and c.6tx meets the door.txtr
  // that was there from the start. Each collision beeps once and must not overwrite the target.
  const std::vector<TRenameResult> results = run(true);
  EXPECT_EQ(filesUnder(root_),
            (std::vector<std::string>{"b.6tx", "c.6tx", "door.txtr", "wall.txtr"}));
  EXPECT_EQ(contentOf(root_ / "door.txtr"), "mine");
  const std::vector<uint8_t> first = texture("wall_txtr");
  EXPECT_EQ(contentOf(root_ / "wall.txtr"), std::string(first.begin(), first.end()));
  EXPECT_EQ(beeps_, 2);
  // door.txtr has no result of its own, as its extension does not pass the filter. The count is
  // asserted first because the lines below index the vector.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].wasRenamed());
  EXPECT_EQ(results[1].skipped, skip_reason::kRenameFailed);
  EXPECT_EQ(results[2].skipped, skip_reason::kRenameFailed);
}

TEST_F(RenamerTest, FilesWithoutAReadableNameAreLeftSilently) {
  THeaderRecipe noItems, otherType;
  noItems.items = {};
  otherType.items = {0x49596978};
  std::vector<uint8_t> truncated = texture("cut_txtr");
  // Eight bytes are cut off, as many as cut_txtr has characters. The file is still recognised as a
  // resource, so the expected reason is a missing name, not a foreign file.
  truncated.resize(truncated.size() - 8);
  const std::map<std::string, std::vector<uint8_t>> files = {
      {"empty.6tx", {}},
      {"text.6tx", {'h', 'e', 'l', 'l', 'o'}},
      {"noitems.6tx", buildResource(noItems)},
      {"othertype.6tx", buildResource(otherType)},
      {"emptyname.6tx", texture("")},
      {"truncated.6tx", truncated},
  };
  for (const auto& [name, bytes] : files) writeBytes(root_ / name, bytes);

  // Keyed by file name, so the comparison does not depend on the order in which the files were
  // processed.
  std::map<std::string, std::string> reasons;
  for (const TRenameResult& r : run(true))
    reasons[fs::path(r.file).filename().string()] = r.skipped;
  const std::map<std::string, std::string> expected = {
      {"empty.6tx", skip_reason::kNotResource}, {"text.6tx", skip_reason::kNotResource},
      {"noitems.6tx", skip_reason::kNoItems},   {"othertype.6tx", skip_reason::kNoName},
      {"emptyname.6tx", skip_reason::kNoName},  {"truncated.6tx", skip_reason::kNoName},
  };
  EXPECT_EQ(reasons, expected);
  EXPECT_EQ(filesUnder(root_).size(), files.size());
  EXPECT_EQ(beeps_, 0);
}

TEST_F(RenamerTest, HeaderLongerThanItsFirstBlockIsReadWhole) {
  THeaderRecipe manyLinks;
  manyLinks.links = 255;  // 4080 bytes of links put the name past the first 4 KiB
  manyLinks.name = "far_txtr";
  std::vector<uint8_t> bytes = buildResource(manyLinks);
  // Zero bytes after the header make the file longer than the header itself, so the name has to be
  // found with other data following it. With 255 links of 16 bytes, the version mark, link count,
  // item count and item type add 16 more, and the name starts no earlier than byte 4096.
  bytes.resize(bytes.size() + 10000, 0);
  writeBytes(root_ / "a.6tx", bytes);
  run(true);
  EXPECT_EQ(filesUnder(root_), std::vector<std::string>{"far.txtr"});
}

TEST_F(RenamerTest, WalkIsBreadthFirstAndPassesOverDotEntries) {
  writeBytes(root_ / "sub" / "deeper" / "c.6tx", texture("c_txtr"));
  writeBytes(root_ / "sub" / "b.6li", texture("b_txtr"));
  writeBytes(root_ / "a.5gd", texture("a_txtr"));
  writeBytes(root_ / "z.6tx", texture("z_txtr"));
  writeBytes(root_ / ".hidden" / "d.6tx", texture("d_txtr"));
  writeBytes(root_ / ".e.6tx", texture("e_txtr"));

  TFolderWalker walker;
  walker.walk(rootPath());
  std::vector<std::string> files;
  for (int i = 0; i < walker.files.count(); ++i) {
    files.push_back(fs::relative(walker.files.name(i), root_).generic_string());
  }
  // z.6tx comes before everything in sub, which a depth-first walk in name order would not give.
  // The three folders are the root, sub and sub/deeper; .hidden is not counted.
  EXPECT_EQ(files, (std::vector<std::string>{"a.5gd", "z.6tx", "sub/b.6li", "sub/deeper/c.6tx"}));
  EXPECT_EQ(walker.folders.count(), 3);
}

TEST_F(RenamerTest, RealSamplesAreRenamedAfterTheirHeaders) {
  const fs::path samples = fs::path(TAVORIN_SAMPLES_DIR) / "ts2/extracted";
  // The macro is tested on its own because an empty one would leave the relative path
  // ts2/extracted, which would be looked up in the working directory.
  if (std::string(TAVORIN_SAMPLES_DIR).empty() || !fs::is_directory(samples)) {
    GTEST_SKIP() << "no ts2 samples";
  }
  for (const auto& entry : fs::directory_iterator(samples)) {
    fs::copy_file(entry.path(), root_ / entry.path().filename());
    // copy_file can carry over the permissions of a read-only sample. Write permission is added to
    // the copy, and the other bits stay as they are.
    fs::permissions(root_ / entry.path().filename(), fs::perms::owner_write, fs::perm_options::add);
  }
  run(true);
  EXPECT_EQ(filesUnder(root_),
            (std::vector<std::string>{"brick_dxt1.txtr", "brick_dxt1_0.lifo",
                                      "brick_dxt1_no_lifo.txtr", "neighborhood-stopsign.txtr",
                                      "small_non_square.txtr", "teapot.gmdc"}));
  EXPECT_EQ(beeps_, 0);
}

// A folder built to lead the renamer astray. Nothing may be lost and nothing may move out.
TEST_F(RenamerTest, AdversarialFolderLosesNothingAndMovesNothingOut) {
  // Only inside is handed to the renamer. Its sibling outside can be reached just through links or
  // through names that climb out.
  const fs::path inside = root_ / "inside";
  const fs::path outside = root_ / "outside";
  writeBytes(outside / "victim.6tx", texture("moved_out_txtr"));
  writeBytes(outside / "victim.txtr", {'k', 'e', 'e', 'p'});

  // The explicit length 13 keeps the zero byte and the text after it; without it the string would
  // end at "nul".
  const std::vector<std::string> unsafe = {"../escape_txtr",
                                           "../../escape",
                                           "/tmp/absolute_txtr",
                                           "..",
                                           ".",
                                           "sub/inner_txtr",
                                           "back\\slash_txtr",
                                           "c:drive_txtr",
                                           std::string("nul\0byte_txtr", 13),
                                           "line\nfeed"};
  for (size_t i = 0; i < unsafe.size(); ++i) {
    writeBytes(inside / ("unsafe" + std::to_string(i) + ".6tx"), texture(unsafe[i]));
  }
  // 200 letters plus .txtr make 205 characters, within the 255 that a file name may have, so this
  // one must be renamed.
  const std::string longName(200, 'L');
  writeBytes(inside / "long.6tx", texture(longName + "_txtr"));
  writeBytes(inside / "toolong.6tx", texture(std::string(259, 'T')));  // beyond a file name
  // This makes the folder sub exist, so the header name sub/inner_txtr has a valid target, and
  // only the name check stands in its way.
  writeBytes(inside / "sub" / "inner.6tx", {});
  writeBytes(inside / "locked.6tx", texture("locked_txtr"));
  writeBytes(inside / "vanishing.6tx", texture("vanishing_txtr"));
  std::error_code linkError;
  // The link points back to the folder that holds it, so a walk that followed it would go round in
  // circles. The error code form lets the test skip where links cannot be made, instead of
  // throwing.
  fs::create_directory_symlink(inside, inside / "loop", linkError);
  if (linkError) GTEST_SKIP() << "no symbolic links on this system: " << linkError.message();
  // An administrator can still read a file without permissions, so the check further down accepts
  // both the old and the new name.
  fs::permissions(inside / "locked.6tx", fs::perms::none);
  fs::create_directory_symlink(outside, inside / "away");
  fs::create_symlink(outside / "victim.6tx", inside / "link.6tx");

  // A folder that the lister calls a file cannot be read, even by an administrator.
  fs::create_directory(inside / "unreadable.6tx");

  // The lister removes a file right after listing the folder that holds it.
  renamer_.lister = [&](const std::string& folder, std::vector<TFolderEntry>& entries) {
    const bool listed = listFolderEntries(folder, entries);
    for (TFolderEntry& entry : entries) {
      if (entry.name == "unreadable.6tx") entry.kind = TFolderEntry::Kind::File;
    }
    // The removal comes after the listing, so the entry is already in the list when the file
    // disappears. Later calls find nothing to remove, which fs::remove reports without an error.
    fs::remove(inside / "vanishing.6tx");
    return listed;
  };
  const std::vector<TRenameResult> results = run(true, inside);

  // The link to a file is renamed in its own folder; the file it points to stays.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(inside / "victim.txtr")) ||
              fs::is_symlink(fs::symlink_status(inside / "moved_out.txtr")));
  EXPECT_EQ(filesUnder(outside), (std::vector<std::string>{"victim.6tx", "victim.txtr"}));
  EXPECT_EQ(contentOf(outside / "victim.txtr"), "keep");
  // Outside two; inside the unsafe ones, long, toolong, sub/inner, locked and the three links.
  EXPECT_EQ(filesUnder(root_).size(), 2u + unsafe.size() + 7u);
  for (size_t i = 0; i < unsafe.size(); ++i) {
    EXPECT_TRUE(fs::exists(inside / ("unsafe" + std::to_string(i) + ".6tx"))) << i;
  }
  EXPECT_TRUE(fs::exists(inside / (longName + ".txtr")));
  EXPECT_TRUE(fs::exists(inside / "toolong.6tx"));
  EXPECT_TRUE(fs::exists(inside / "locked.6tx") || fs::exists(inside / "locked.txtr"));
  // From inside, ../escape_txtr without its type information would land exactly here.
  EXPECT_FALSE(fs::exists(root_ / "escape.txtr"));
  EXPECT_FALSE(fs::exists(root_ / "escape"));

  // Each unsafe name beeps, as does the name too long to be a file name.
  EXPECT_EQ(beeps_, static_cast<int>(unsafe.size()) + 1);
  // Counting the matches proves that both files were reported; the check inside the loop alone
  // would also pass if their results were missing.
  int cannotOpen = 0;
  for (const TRenameResult& r : results) {
    EXPECT_EQ(folderPartOf(r.file).rfind(inside.string(), 0), 0u) << r.file;
    if (r.file == (inside / "vanishing.6tx").string() ||
        r.file == (inside / "unreadable.6tx").string()) {
      ++cannotOpen;
      EXPECT_EQ(r.skipped, skip_reason::kCannotOpen);
    }
  }
  EXPECT_EQ(cannotOpen, 2);
  EXPECT_TRUE(fs::is_directory(inside / "unreadable.6tx"));
}

TEST_F(RenamerTest, CancellingTheFolderDialogDoesNothing) {
  writeBytes(root_ / "a.6tx", texture("wall_txtr"));
  bool listed = false;
  // The assignment is intended: it records that the lister was called and returns true as its
  // success value.
  renamer_.lister = [&](const std::string&, std::vector<TFolderEntry>&) { return listed = true; };
  EXPECT_TRUE(renamer_.processChosenPath(std::nullopt, true).empty());
  EXPECT_FALSE(listed);
  EXPECT_EQ(filesUnder(root_), std::vector<std::string>{"a.6tx"});
}

TEST_F(RenamerTest, TheChosenPathsFolderIsWalked) {
  writeBytes(root_ / "a.6tx", texture("wall_txtr"));
  // The last part of the chosen path is a placeholder that need not exist. It is cut off, which
  // leaves the root as the start folder.
  renamer_.processChosenPath(joinPath(rootPath(), "select folder"), true);
  EXPECT_EQ(filesUnder(root_), std::vector<std::string>{"wall.txtr"});
}

TEST(RenamerWalker, KeepsEveryPathOfALargeWalk) {
  // More files than a name table keeps by default, listed without touching the disk.
  const int kFiles = 40000;
  const TFolderLister lister = [&](const std::string& folder, std::vector<TFolderEntry>& entries) {
    // The list is cleared first because the caller owns it and it could still hold entries from
    // another folder.
    entries.clear();
    if (folder != "root") return true;
    for (int i = 0; i < kFiles; ++i) {
      entries.push_back({"f" + std::to_string(i) + ".6tx", TFolderEntry::Kind::File});
    }
    return true;
  };
  TFolderWalker walker;
  walker.walk("root", lister);
  ASSERT_EQ(walker.files.count(), kFiles);
  EXPECT_EQ(walker.files.name(0), joinPath("root", "f0.6tx"));
  EXPECT_EQ(walker.files.name(kFiles - 1), joinPath("root", "f39999.6tx"));
}

// With "root" and a separator in front, the file's path has 1109 characters and the folder's 1105.
// The file must still be reported under its full path, while the folder is neither listed nor
// reported, so the root remains the only folder.
TEST(RenamerWalker, PathsTooLongForTheListAreNeverRenamed) {
  const std::string longName = std::string(1100, 'x') + ".6tx";
  const TFolderLister lister = [&](const std::string& folder, std::vector<TFolderEntry>& entries) {
    entries.clear();
    if (folder == "root") {
      entries.push_back({longName, TFolderEntry::Kind::File});
      entries.push_back({std::string(1100, 'd'), TFolderEntry::Kind::Folder});
    }
    return true;
  };
  TResourceRenamer renamer;
  renamer.lister = lister;
  const std::vector<TRenameResult> results = renamer.process("root", true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].file, joinPath("root", longName));
  EXPECT_EQ(results[0].skipped, skip_reason::kPathTooLong);
  EXPECT_EQ(renamer.walker().folders.count(), 1);
}

TEST_F(RenamerTest, CommandLinePrintsOneJsonObjectPerFile) {
  writeBytes(root_ / "a.6tx", texture("wall_txtr"));
  writeBytes(root_ / "b.6tx", texture("wall_txtr"));
  writeBytes(root_ / "c.5gd", {1, 2, 3});
#if defined(_WIN32)
  const std::string cli = std::string(TAVORIN_BIN_DIR) + "/brindle-cli.exe";
#else
  const std::string cli = std::string(TAVORIN_BIN_DIR) + "/brindle-cli";
#endif
  if (!fs::exists(cli)) GTEST_SKIP() << "brindle-cli is not built";

  const CliRun run = runProgram(cli, {rootPath(), "--keep-type-info"}, true, 60);
  // Skipped files do not make the run fail: two of the three are passed over here and the status
  // is still 0.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& output = run.out;

  std::vector<nlohmann::json> lines;
  // Only text that ends in a newline is taken as a line, so an object printed without one would be
  // missing from the comparison. Text that is not JSON makes parse throw, which fails the test.
  for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(nlohmann::json::parse(output.substr(start, end - start)));
  }
  // Key order does not matter when JSON objects are compared, but an extra or missing key does.
  // Each object therefore holds the file and either its new path or the reason, not both.
  const std::vector<nlohmann::json> expected = {
      {{"file", joinPath(rootPath(), "a.6tx")},
       {"renamed", joinPath(rootPath(), "wall_txtr.txtr")}},
      {{"file", joinPath(rootPath(), "b.6tx")}, {"skipped", skip_reason::kRenameFailed}},
      {{"file", joinPath(rootPath(), "c.5gd")}, {"skipped", skip_reason::kNotResource}},
  };
  EXPECT_EQ(lines, expected);

  // Without a folder argument the program must end with status 2, distinct from the 0 of a
  // finished run.
  EXPECT_EQ(runProgram(cli, {}, true, 60).status, 2);
}

}  // namespace
