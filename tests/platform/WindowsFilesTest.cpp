// What Windows does to files that POSIX systems do not: device names in every folder, names
// that differ in case alone naming one file, read-only and locked targets, drive, share and
// device roots, wide names. The rules hold on every system; the cases only Windows has run
// there alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileIO.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SaveRecovery.h"
#include "platform/Settings.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/Unicode.h"
#endif

namespace fs = std::filesystem;

namespace {

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tavorin-windows-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root_ / "readonly.psl", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool probeCase() const {
    write(root_ / "probe", "");
    const bool same = fs::exists(root_ / "PROBE");
    fs::remove(root_ / "probe");
    return same;
  }
  fs::path root_;
};

TEST(DeviceNames, TheNamesWindowsKeepsForDevicesInEveryFolder) {
  for (const char* name : {"CON", "con", "Nul", "AUX.cmx", "prn.txt", "COM1", "lpt9.bmp",
                           "NUL.tar.gz", "CON .txt", "aux."}) {
    EXPECT_TRUE(platform::isReservedDeviceName(name)) << name;
  }
  for (const char* name :
       {"CONSOLE", "COM0", "COM10", "nul_", "AUXX.cmx", "", "xcon", "LPT", "a2o-con.cmx"}) {
    EXPECT_FALSE(platform::isReservedDeviceName(name)) << name;
  }
}

TEST(CommandLines, EachArgumentReachesTheProgramWhole) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"plain", "two"}, "plain two"},
      {{"C:\\The Sims\\GameData"}, "\"C:\\The Sims\\GameData\""},
      {{""}, "\"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},  // the last backslash before the quote doubled
      {{"a\\\\b c"}, "\"a\\\\b c\""},            // backslashes before anything else as they are
      {{"tab\there"}, "\"tab\there\""},
      {{"\\\\server\\share\\démo"}, "\\\\server\\share\\démo"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windowsCommandLine(c.args), c.line) << c.line;
}

TEST_F(WindowsFiles, AFileStampIsSystemTime) {
  write(root_ / "stamped.far", "x");
  platform::TFileStamp stamp;
  ASSERT_TRUE(platform::fileStamp((root_ / "stamped.far").string(), stamp));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Within a day of now: a stamp of the file clock's own epoch is centuries off (1601 on
  // Windows).
  EXPECT_NEAR(static_cast<double>(stamp.lastWrite / 1000000000), static_cast<double>(now), 86400.0);
  platform::TFolderList list;
  ASSERT_TRUE(list.read(root_.string(), [](std::string_view) { return true; }));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list.item(0).stamped);
  EXPECT_EQ(list.item(0).stamp, stamp);
}

TEST_F(WindowsFiles, NamesDifferingInCaseAloneAreOneFileWhereTheSystemSaysSo) {
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "Poses.psl").string(), "old", 3));
  ASSERT_TRUE(platform::writeFileAtomic((root_ / "poses.psl").string(), "new", 3));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) {
    names.push_back(entry.path().filename().string());
  }
  if (probeCase()) {
    // One file, under the name it had, with what was saved last.
    EXPECT_EQ(names, std::vector<std::string>{"Poses.psl"});
    EXPECT_EQ(read(root_ / "Poses.psl"), "new");
    // A game name finds it under its own spelling.
    EXPECT_EQ(platform::fileName(platform::nativeGamePath(root_.string(), "\\POSES.PSL")),
              "Poses.psl");
  } else {
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(read(root_ / "Poses.psl"), "old");
  }
}

TEST_F(WindowsFiles, OneFolderSpelledTwoWaysHasOneKey) {
  fs::create_directories(root_ / "GameData" / "Skins");
  const std::string a = (root_ / "GameData" / "Skins").string();
  const std::string b = root_.string() + "/GAMEDATA/skins";
  if (probeCase()) {
    EXPECT_EQ(platform::folderKey(a), platform::folderKey(b));
  } else {
    EXPECT_NE(platform::folderKey(a), platform::folderKey(b));
  }
  EXPECT_EQ(platform::folderKey(a), platform::folderKey(a));
  EXPECT_NE(platform::folderKey(a), platform::folderKey((root_ / "GameData").string()));
}

TEST_F(WindowsFiles, StateFilesGoWhereAFileCanBeMade) {
  EXPECT_EQ(platform::stateFolder(root_.string()), root_.string());
  // A game folder where nothing can be made (here one that is not there, as under Program
  // Files for a user): the user's own folder, which is made.
  const std::string closed = (root_ / "absent" / "The Sims").string();
  const std::string state = platform::stateFolder(closed);
  EXPECT_NE(state, closed);
  EXPECT_FALSE(state.empty());
  EXPECT_TRUE(fs::is_directory(state)) << state;
  EXPECT_FALSE(fs::exists(closed));
}

#if defined(_WIN32)

TEST_F(WindowsFiles, DeviceNamesAreNeverReadNorReplaced) {
  for (const char* name : {"CON", "nul.cmx", "AUX.psl", "com1.bmp"}) {
    const std::string path = (root_ / name).string();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::readFileBounded(path, 1024, bytes), platform::TReadStatus::kCannotOpen)
        << name;
    EXPECT_FALSE(platform::writeFileAtomic(path, "x", 1)) << name;
    platform::TAtomicFile file;
    EXPECT_FALSE(file.open(path, true)) << name;
  }
  // Nothing was made in the folder for them.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(WindowsFiles, ReadOnlyAndLockedTargetsKeepTheirBytes) {
  const fs::path readOnly = root_ / "readonly.psl";
  write(readOnly, "kept");
  fs::permissions(readOnly,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(platform::writeFileAtomic(readOnly.string(), "lost", 4));
  EXPECT_EQ(read(readOnly), "kept");

  // A file another program holds open without sharing it.
  const fs::path locked = root_ / "locked.psl";
  write(locked, "kept");
  HANDLE holder = CreateFileW(locked.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::writeFileAtomic(locked.string(), "lost", 4));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(platform::readFileBounded(locked.string(), 1024, bytes),
            platform::TReadStatus::kCannotOpen);
  CloseHandle(holder);
  EXPECT_EQ(read(locked), "kept");
  EXPECT_TRUE(platform::writeFileAtomic(locked.string(), "new", 3));
  EXPECT_EQ(read(locked), "new");
  // No temporary is left beside either.
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(root_)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2u);
}

TEST(WindowsPaths, DrivesSharesAndDevicePathsKeepTheirRoots) {
  EXPECT_EQ(platform::findCaseInsensitive("\\\\server\\share\\GameData\\Skins"),
            "\\\\server\\share\\GameData\\Skins");
  EXPECT_EQ(platform::nativeGamePath("\\\\server\\share\\The Sims", "\\GameData\\x.cmx"),
            "\\\\server\\share\\The Sims\\GameData\\x.cmx");
  EXPECT_EQ(platform::nativeGamePath("\\\\?\\C:\\The Sims", "\\GameData"),
            "\\\\?\\C:\\The Sims\\GameData");
  EXPECT_EQ(platform::nativeGamePath("C:/The Sims", "\\GameData"), "C:\\The Sims\\GameData");
}

TEST_F(WindowsFiles, WideNamesOpenListAndSave) {
  for (const char* name : {"d\xC3\xA9mo", "\xD0\xB4\xD0\xB5\xD0\xBC\xD0\xBE"}) {  // démo, демо
    const std::string folder = platform::utf8FromPath(root_) + "\\" + name;
    fs::create_directories(platform::pathFromUtf8(folder));
    const std::string file = folder + "\\" + name + ".cmx";
    ASSERT_TRUE(platform::writeFileAtomic(file, "bytes", 5)) << name;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::readFile(file, bytes)) << name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
    platform::TFolderList list;
    ASSERT_TRUE(list.read(folder));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.name(0), std::string(name) + ".cmx");
    EXPECT_EQ(platform::nativeGamePath(platform::utf8FromPath(root_), std::string("\\") + name),
              folder);
  }
}

TEST_F(WindowsFiles, AFileKeepsItsIdentityThroughARenameAndNoOtherFileHasIt) {
  const fs::path first = root_ / "lib.psl", moved = root_ / "lib.psl.~moved";
  write(first, "same");
  platform::TFileIdentity before, after, other, linked;
  ASSERT_TRUE(platform::fileIdentity(first.string(), before));
  fs::rename(first, moved);
  ASSERT_TRUE(platform::fileIdentity(moved.string(), after));
  EXPECT_EQ(after, before);
  // A new file of the same size and time in the old place is another file.
  write(first, "same");
  fs::last_write_time(first, fs::last_write_time(moved));
  ASSERT_TRUE(platform::fileIdentity(first.string(), other));
  EXPECT_NE(other, before);
  // A second name of one file is that file.
  const fs::path link = root_ / "lib-link.psl";
  ASSERT_TRUE(CreateHardLinkW(link.wstring().c_str(), moved.wstring().c_str(), nullptr));
  ASSERT_TRUE(platform::fileIdentity(link.string(), linked));
  EXPECT_EQ(linked, before);
  EXPECT_FALSE(platform::fileIdentity((root_ / "absent.psl").string(), other));
}

// The other program of the test below: holds the folder's lock for a while, saying when it has
// it and when it lets it go.
TEST(WindowsFolderLockHolder, HoldsTheFolderNamedByItsParent) {
  const char* folder = std::getenv("TAVORIN_TEST_LOCK_HOLDER");
  if (!folder) GTEST_SKIP() << "run by WindowsFiles.TwoProgramsNeverHoldOneFolderAtOnce";
  const platform::TFolderLock lock(folder);
  std::ofstream(fs::path(folder) / "held") << "";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::ofstream(fs::path(folder) / "released") << "";
}

TEST_F(WindowsFiles, TwoProgramsNeverHoldOneFolderAtOnce) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_filter=WindowsFolderLockHolder.HoldsTheFolderNamedByItsParent";
  SetEnvironmentVariableW(L"TAVORIN_TEST_LOCK_HOLDER", root_.wstring().c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder = {};
  const bool started = CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &holder);
  SetEnvironmentVariableW(L"TAVORIN_TEST_LOCK_HOLDER", nullptr);
  ASSERT_TRUE(started);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(root_ / "held") && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(root_ / "held")) << "the other program did not take the lock";
  {
    const platform::TFolderLock lock(root_.string());
    EXPECT_TRUE(fs::exists(root_ / "released")) << "both programs held the folder at once";
  }
  WaitForSingleObject(holder.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(holder.hProcess, &status);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  EXPECT_EQ(status, 0u);
  // The lock leaves nothing behind in the user's folder.
  EXPECT_FALSE(fs::exists(root_ / platform::kFolderLockName));
}

#endif

}  // namespace
