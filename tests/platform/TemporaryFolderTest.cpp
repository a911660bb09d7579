// The program's private temporary folder: a folder left by a killed run goes at the next
// run, a folder of a run still going stays.
// A process that no longer runs is a forked child here: POSIX only (Windows builds leave this
// file out).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(TemporaryFolder, OnlyTheFoldersOfProcessesThatNoLongerRunAreRemoved) {
  const fs::path base = fs::temp_directory_path() / ("tavorin-base-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  // A process killed while it held its folder.
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), live = std::to_string(::getppid());

  struct Case {
    std::string name;
    bool stays;
  } cases[] = {
      {"tavorin-" + dead + "-a1B2c3", false},
      {"tavorin-" + live + "-a1B2c3", true},                        // a process still running
      {"tavorin-" + std::to_string(::getpid()) + "-zz0000", true},  // this one's
      {"tavorin-" + dead + "-a1B2", true},                          // not a name of ours
      {"tavorin-" + dead + "-x", true},
      {"tavorin-game-" + dead, true},
  };
  for (const Case& c : cases) {
    fs::create_directory(base / c.name);
    std::ofstream(base / c.name / "TavorinTemp.tmp") << "x";
  }
  // A link named like a stale folder goes as a link only; what it names stays.
  const fs::path kept = base / "kept";
  fs::create_directory(kept);
  std::ofstream(kept / "file") << "x";
  fs::create_directory_symlink(kept, base / ("tavorin-" + dead + "-link00"));

  platform::removeStaleTemporaryFolders(base.string());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(base / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(kept / "file"));

  // The program's own folder carries its process id and so stays while it runs.
  const std::string own = fs::path(platform::privateTemporaryFolder()).filename().string();
  EXPECT_EQ(own.rfind("tavorin-" + std::to_string(::getpid()) + "-", 0), 0u) << own;
  platform::removePrivateTemporaryFolder();
  fs::remove_all(base);
}

}  // namespace

#endif  // !_WIN32
