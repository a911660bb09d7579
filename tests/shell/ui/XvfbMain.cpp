// Runs the window tests on a virtual X display of their own: Xvfb is started with the first
// free display number, the window system is started on it, and both end with the tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

pid_t startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(TAVORIN_XVFB, TAVORIN_XVFB, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
          "-nolisten", "tcp", static_cast<char*>(nullptr));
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
  if (got == 0) return -1;
  setenv("DISPLAY", (":" + std::string(number, std::strcspn(number, "\n"))).c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  const pid_t xvfb = startXvfb();
  if (xvfb <= 0) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  int result = 1;
  if (wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit()) {
    result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return result;
}
