// Kills a save part way, as a crash or kill -9 would: the save runs in a child process that
// is killed at the n-th step its save of several files takes (each file finished, each old
// file kept, each journal, each rename, the clean-up after the last rename).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

#include "platform/FileIO.h"

// True when the child was killed at step n; false when the save ended before it (n is past
// the last step, so every step has been tried).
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
