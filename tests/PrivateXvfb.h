// An X server of a program's own: Xvfb on the first free display (-displayfd), which DISPLAY
// then names. For the window tests and the benchmarks that need real windows.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// The server's process id, or -1 when it did not start.
inline pid_t startPrivateXvfb(const char* program, const char* screen = "1024x768x24") {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(program, program, "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char number[32] = {};
  size_t got = 0;
  while (got < sizeof number - 1) {
    const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (std::strchr(number, '\n')) break;
  }
  close(fds[0]);
  if (got == 0) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  setenv("DISPLAY", (":" + std::string(number, std::strcspn(number, "\n"))).c_str(), 1);
  return pid;
}
