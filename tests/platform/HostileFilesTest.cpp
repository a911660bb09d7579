// Reads and saves meeting files and folders that are not what the program expects: FIFOs,
// devices, folders, links, files past a reader's bound, saves that fail half way.
// FIFOs, devices, POSIX permissions and file size limits: the POSIX systems' own hostile
// cases (Windows has its own in WindowsFilesTest.cpp).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "platform/FolderList.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder. The process id in its name keeps test programs running at the
// same time apart.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavorin-hostile-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // The hook is static and outlives the test, while the lambdas put into it refer to the test's
    // local variables. TearDown also runs after a failed ASSERT, so clearing it here keeps a later
    // save from calling a dead lambda.
    platform::TMultiFileSave::testHook = nullptr;
    fs::remove_all(root_);
  }

  void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A marker rather than an empty string, so that a missing file and an empty one compare
    // differently.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Lists links by their own names and does not enter subfolders. Comparing the whole list also
    // catches temporaries left behind.
    for (const auto& item : fs::directory_iterator(root_)) out.push_back(item.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path fifo(const char* name) {
    const fs::path path = root_ / name;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a path cannot do.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // A file of the size that holds nothing: made in an instant, whatever its size.
  fs::path sparse(const char* name, uint64_t size) {
    const fs::path path = root_ / name;
    write(path, "");
    // Truncating to a larger size extends the file, and the added part reads as zeros. File
    // systems with sparse files give it no disk space.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  }

  fs::path root_;
};

bool isCharacterDevice(const char* path) {
  struct stat status;
  // lstat does not follow links, so a device that had been replaced by a link or by a regular file
  // would be noticed.
  return ::lstat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

TEST_F(HostileFiles, ReadsTakeOnlyRegularFilesAndNeverWait) {
  // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the test
  // here.
  const fs::path pipe = fifo("a2o-pipe.cmx");
  fs::create_directories(root_ / "folder.cmx");
  std::vector<uint8_t> bytes;
  for (const std::string& path :
       {pipe.string(), std::string("/dev/null"), std::string("/dev/zero"),
        (root_ / "folder.cmx").string(), (root_ / "missing.cmx").string()}) {
    // Every reader must refuse the same paths. "/dev/zero" never ends and "/dev/null" looks empty,
    // so reading either until its end would hang or wrongly succeed.
    EXPECT_EQ(platform::readFileBounded(path, 1 << 20, bytes), platform::TReadStatus::kCannotOpen)
        << path;
    EXPECT_FALSE(platform::readFile(path, bytes)) << path;
    uint8_t head[16];
    EXPECT_EQ(platform::readFileStart(path, head, sizeof head), -1) << path;
    platform::TReadOnlyFile file;
    EXPECT_FALSE(file.open(path)) << path;
    platform::TInputFile input;
    EXPECT_FALSE(input.open(path)) << path;
  }
  // A link to a regular file is read as the file.
  write(root_ / "real.cmx", "abc");
  fs::create_symlink(root_ / "real.cmx", root_ / "link.cmx");
  ASSERT_TRUE(platform::readFile((root_ / "link.cmx").string(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
}

TEST_F(HostileFiles, ReadsStopAtTheirBound) {
  write(root_ / "ten.txt", "0123456789");
  std::vector<uint8_t> bytes;
  // The bound is inclusive: ten bytes pass with a bound of 10 and are too large for 9.
  EXPECT_EQ(platform::readFileBounded((root_ / "ten.txt").string(), 10, bytes),
            platform::TReadStatus::kOk);
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_EQ(platform::readFileBounded((root_ / "ten.txt").string(), 9, bytes),
            platform::TReadStatus::kTooLarge);
  // The vector held ten bytes from the read before. A refused read empties it, so old content
  // cannot be taken for the file's.
  EXPECT_TRUE(bytes.empty());
  // A 3 GB file is refused by its size, without a byte of it being read.
  const fs::path huge = sparse("huge.cmx", uint64_t{3} << 30);
  EXPECT_EQ(platform::readFileBounded(huge.string(), platform::kTextFileBound, bytes),
            platform::TReadStatus::kTooLarge);
  EXPECT_FALSE(platform::readFile(huge.string(), bytes));
  EXPECT_TRUE(bytes.empty());
  // One byte past the bound is enough for readFile to refuse.
  const fs::path over = sparse("over.cmx", platform::kGameFileBound + 1);
  EXPECT_FALSE(platform::readFile(over.string(), bytes));
  // Its start and any part of it can still be read where a format needs only those.
  platform::TInputFile input;
  ASSERT_TRUE(input.open(huge.string()));
  EXPECT_EQ(input.size(), uint64_t{3} << 30);
  // Set to 1 beforehand so that the 0 checked below must have come from the file.
  uint8_t chunk[8] = {1};
  EXPECT_TRUE(input.readAt((uint64_t{3} << 30) - 8, chunk, sizeof chunk));
  EXPECT_EQ(chunk[0], 0);
  // Only 4 of the 8 bytes wanted lie before the end, so the read fails although its offset is
  // inside the file.
  EXPECT_FALSE(input.readAt((uint64_t{3} << 30) - 4, chunk, sizeof chunk));
}

TEST_F(HostileFiles, SavesNeverReplaceDevicesFifosOrFolders) {
  const fs::path pipe = fifo("out.cmx");
  fs::create_directories(root_ / "folder.cmx");
  // On Linux "/dev/full" fails each write for lack of space, while "/dev/null" swallows
  // everything. Renaming a temporary over either, with enough rights, would destroy the device for
  // the whole system.
  for (const std::string& target : {std::string("/dev/null"), std::string("/dev/full"),
                                    pipe.string(), (root_ / "folder.cmx").string()}) {
    // Refused before anything is written or renamed.
    EXPECT_FALSE(platform::writeFileAtomic(target, "new", 3)) << target;
    platform::TAtomicFile file;
    EXPECT_FALSE(file.open(target, false)) << target;
    platform::TMultiFileSave save;
    // The neighbour is an ordinary target and is accepted. The refused add that follows must spoil
    // the whole save, so commit fails and "beside.cfp" never appears.
    EXPECT_TRUE(save.add((root_ / "beside.cfp").string(), "cfp", 3));
    EXPECT_FALSE(save.add(target, "cmx", 3));
    EXPECT_FALSE(save.commit()) << target;
  }
  EXPECT_TRUE(isCharacterDevice("/dev/null"));
  EXPECT_TRUE(isCharacterDevice("/dev/full"));
  // symlink_status looks at the entry itself; the pipe has to be still a pipe and not a regular
  // file of the same name.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(fs::is_directory(root_ / "folder.cmx"));
  EXPECT_TRUE(fs::is_empty(root_ / "folder.cmx"));
  // Nothing else was made: not the other file of the save, not a temporary.
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.cmx", "out.cmx"}));

  // A link to a device is refused as the device is.
  fs::create_symlink("/dev/null", root_ / "null.psl");
  EXPECT_FALSE(platform::writeFileAtomic((root_ / "null.psl").string(), "new", 3));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ / "null.psl")));
  EXPECT_TRUE(isCharacterDevice("/dev/null"));
}

TEST_F(HostileFiles, SavesThroughALinkReplaceTheFileItNames) {
  fs::create_directories(root_ / "real");
  write(root_ / "real" / "lib.psl", "old");
  // The link's text is relative, so it must be resolved from the folder holding the link and not
  // from the working directory.
  fs::create_symlink("real/lib.psl", root_ / "lib.psl");
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "lib.psl").string(), "new", 3));
  // Renaming onto the link's own path would turn it into a regular file and leave the old content
  // in "real".
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ / "lib.psl")));
  EXPECT_EQ(read(root_ / "real" / "lib.psl"), "new");
  // A chain of links, and a link to a file not made yet.
  fs::create_symlink("lib.psl", root_ / "second.psl");
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "second.psl").string(), "newer", 5));
  EXPECT_EQ(read(root_ / "real" / "lib.psl"), "newer");
  fs::create_symlink("real/later.psl", root_ / "later.psl");
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "later.psl").string(), "first", 5));
  EXPECT_EQ(read(root_ / "real" / "later.psl"), "first");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ / "later.psl")));
  // A link that leads to itself is refused.
  fs::create_symlink("loop.psl", root_ / "loop.psl");
  EXPECT_FALSE(platform::writeFileAtomic((root_ / "loop.psl").string(), "x", 1));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"later.psl", "lib.psl", "loop.psl", "real", "second.psl"}));
  // The real folder is checked as well, since temporaries made beside the file a link names would
  // be left there.
  std::vector<std::string> real;
  for (const auto& item : fs::directory_iterator(root_ / "real")) {
    real.push_back(item.path().filename());
  }
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"later.psl", "lib.psl"}));
}

TEST_F(HostileFiles, SavesKeepPermissionsAndReportAFailedWrite) {
  const fs::path target = root_ / "lib.psl";
  write(target, "old");
  // Narrower than what a newly made file usually gets, so the check shows that the replacement
  // took over the old file's permissions.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(platform::writeFileAtomic(target.string(), "new", 3));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The file system refuses the bytes past the first 1000: the save fails, the old file stays.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered, which a process may raise again up to the hard one. With
  // SIGXFSZ ignored, a write past the limit returns an error instead of ending the test program.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100000, 'x');
  // Results are kept and checked only after the limit is restored, so that the test program's own
  // output is not cut off by it.
  const bool single = platform::writeFileAtomic(target.string(), big.data(), big.size());
  platform::TMultiFileSave save;
  // These three bytes fit under the limit, yet the file must not appear, because the other file of
  // the same save fails.
  save.add((root_ / "other.cfp").string(), "cfp", 3);
  save.add(target.string(), big.data(), big.size());
  const bool multi = save.commit();
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(single);
  EXPECT_FALSE(multi);
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"lib.psl"}));
}

TEST_F(HostileFiles, TheNextSaveRemovesWhatAKilledSaveLeft) {
  write(root_ / "lib.psl", "old");
  // A leftover is the target's name, ".~", eight hex digits and ".tmp" or ".old". The first two
  // names fit. The others have seven digits, a 'g', or belong to the targets "lib.psl.bcf" and
  // "xlib.psl".
  for (const char* name :
       {"lib.psl.~0badf00d.tmp", "lib.psl.~12345678.old", "lib.psl.~1234567.tmp",
        "lib.psl.~1234567g.tmp", "lib.psl.bcf.~0badf00d.tmp", "xlib.psl.~0badf00d.tmp"}) {
    write(root_ / name, "left");
  }
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "lib.psl").string(), "new", 3));
  // Only the temporaries of this target go; names that merely look alike stay.
  EXPECT_EQ(names(), (std::vector<std::string>{"lib.psl", "lib.psl.bcf.~0badf00d.tmp",
                                               "lib.psl.~1234567.tmp", "lib.psl.~1234567g.tmp",
                                               "xlib.psl.~0badf00d.tmp"}));
  // Now "lib.psl.bcf" is a target too, so both of its leftovers go: this one and the ".tmp" that
  // the first save had to spare.
  write(root_ / "lib.psl.bcf.~deadbeef.old", "left");
  platform::TMultiFileSave save;
  save.add((root_ / "lib.psl.bcf").string(), "b", 1);
  save.add((root_ / "lib.psl").string(), "t", 1);
  ASSERT_TRUE(save.commit());
  EXPECT_EQ(names(), (std::vector<std::string>{"lib.psl", "lib.psl.bcf", "lib.psl.~1234567.tmp",
                                               "lib.psl.~1234567g.tmp", "xlib.psl.~0badf00d.tmp"}));
}

TEST_F(HostileFiles, AMultiFileSaveStoppedAtAnyStepChangesNothing) {
  const fs::path cfp = root_ / "xskill-walk.cfp", bcf = root_ / "walk.cmx.bcf",
                 cmx = root_ / "walk.cmx";
  write(cfp, "old cfp");
  write(bcf, "old bcf");
  // The text container is new: a failed save must not leave it behind either.
  const auto save = [&] {
    platform::TMultiFileSave files;
    files.add(cfp.string(), "new cfp", 7);
    files.add(bcf.string(), "new bcf", 7);
    FILE* text = files.add(cmx.string(), false);
    if (text) std::fputs("new cmx", text);
    return files.commit();
  };
  std::vector<std::pair<platform::TSaveStep, size_t>> steps;
  platform::TMultiFileSave::testHook = [&](platform::TSaveStep step, size_t file) {
    steps.emplace_back(step, file);
    return true;
  };
  ASSERT_TRUE(save());
  // Every file is finished before any is replaced, the container that refers to the others last.
  using S = platform::TSaveStep;
  const std::vector<std::pair<S, size_t>> expected = {
      {S::kFinish, 0},  {S::kFinish, 1},  {S::kFinish, 2},  {S::kKeepOld, 0}, {S::kKeepOld, 1},
      {S::kJournal, 0}, {S::kReplace, 0}, {S::kReplace, 1}, {S::kReplace, 2}, {S::kCleanUp, 0}};
  EXPECT_EQ(steps, expected);

  // Every step but the clean-up, which comes when the save has succeeded.
  for (size_t stop = 0; stop + 1 < expected.size(); ++stop) {
    write(cfp, "old cfp");
    write(bcf, "old bcf");
    fs::remove(cmx);
    size_t seen = 0;
    platform::TMultiFileSave::testHook = [&](platform::TSaveStep, size_t) {
      return seen++ != stop;
    };
    EXPECT_FALSE(save()) << stop;
    EXPECT_EQ(read(cfp), "old cfp") << stop;
    EXPECT_EQ(read(bcf), "old bcf") << stop;
    EXPECT_FALSE(fs::exists(cmx)) << stop;
    EXPECT_EQ(names(), (std::vector<std::string>{"walk.cmx.bcf", "xskill-walk.cfp"})) << stop;
  }
  platform::TMultiFileSave::testHook = nullptr;
  ASSERT_TRUE(save());
  EXPECT_EQ(read(cfp), "new cfp");
  EXPECT_EQ(read(bcf), "new bcf");
  EXPECT_EQ(read(cmx), "new cmx");
  EXPECT_EQ(names(), (std::vector<std::string>{"walk.cmx", "walk.cmx.bcf", "xskill-walk.cfp"}));
}

}  // namespace

namespace {

// Each entry is sorted by what it leads to. "sub" belongs in neither list, and "link.cmx" counts
// as regular because its target is.
TEST_F(HostileFiles, FolderListsTellFilesThatAreNeitherFileNorFolder) {
  fifo("pipe.cmx");
  fs::create_symlink("nowhere.cmx", root_ / "dangling.cmx");
  // A link to itself can never be resolved; it must be listed as other and must not make the read
  // of the folder fail.
  fs::create_symlink("looping.cmx", root_ / "looping.cmx");
  write(root_ / "file.cmx", "x");
  fs::create_symlink("file.cmx", root_ / "link.cmx");
  fs::create_directories(root_ / "sub");
  platform::TFolderList list;
  ASSERT_TRUE(list.read(root_.string()));
  std::vector<std::string> other, regular;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list.isOther(i)) other.emplace_back(list.name(i));
    if (list.item(i).regular) regular.emplace_back(list.name(i));
  }
  std::sort(other.begin(), other.end());
  std::sort(regular.begin(), regular.end());
  EXPECT_EQ(other, (std::vector<std::string>{"dangling.cmx", "looping.cmx", "pipe.cmx"}));
  EXPECT_EQ(regular, (std::vector<std::string>{"file.cmx", "link.cmx"}));
}

}  // namespace

#endif  // !_WIN32
