// Kills a save part way, as a crash or kill -9 would: the save runs in a child process that
// is killed at the n-th step its save of several files takes (each file finished, each old
// file kept, each journal, each rename, the clean-up after the last rename).
#pragma once

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileIO.h"

// True when the child was killed at step n; false when the save ended before it (n is past
// the last step, so every step has been tried).
#if !defined(_WIN32)
inline bool killedSaveAt(size_t n, const std::function<void()>& save) {
  const pid_t child = ::fork();
  if (child == 0) {
    size_t seen = 0;
    platform::TMultiFileSave::testHook = [&](platform::TSaveStep, size_t) {
      if (seen++ == n) ::kill(::getpid(), SIGKILL);
      return true;
    };
    save();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
#endif

// The files of a set as they are now (nothing for an absent file).
using TFileSetState = std::map<std::string, std::optional<std::string>>;

inline TFileSetState fileSetState(const std::vector<std::string>& files) {
  TFileSetState state;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    state[file] = in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>()))
                     : std::nullopt;
  }
  return state;
}

inline void restoreFileSet(const TFileSetState& state) {
  for (const auto& [file, text] : state) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (text) std::ofstream(file, std::ios::binary) << *text;
  }
}

// The names in the folders of the set's files.
inline std::vector<std::string> folderNames(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  std::vector<std::filesystem::path> folders;
  for (const std::string& file : files) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      names.push_back(item.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Kills save at each of its steps in turn, from the set as it is now (the old set), and
// checks that recover (the next load or save of the set) leaves the old or the new set
// whole, and that a save after it leaves nothing of the killed one behind.
inline void expectWholeAfterEveryKill(const std::vector<std::string>& files,
                                      const std::function<void()>& save,
                                      const std::function<void()>& recover) {
#if defined(_WIN32)
  (void)files, (void)save, (void)recover;
  GTEST_SKIP() << "a save is killed part way in a forked child, and Windows has no fork";
#else
  const TFileSetState before = fileSetState(files);
  save();
  const TFileSetState after = fileSetState(files);
  const std::vector<std::string> names = folderNames(files);
  ASSERT_NE(before, after) << "the save changes nothing";
  size_t n = 0;
  for (;; ++n) {
    restoreFileSet(before);
    if (!killedSaveAt(n, save)) break;
    recover();
    const TFileSetState state = fileSetState(files);
    EXPECT_TRUE(state == before || state == after) << "killed at step " << n << ": a mixed set";
    save();
    EXPECT_EQ(fileSetState(files), after) << "killed at step " << n;
    EXPECT_EQ(folderNames(files), names) << "killed at step " << n;
  }
  // At least each file finished, a journal and each rename.
  EXPECT_GE(n, 2 * files.size() + 1);
#endif
}
