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

#include "PrivateXvfb.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  const pid_t xvfb = startPrivateXvfb(TAVORIN_XVFB);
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
