// The GUI test harness: a program of ours runs under an X server of the test's own (Xvfb on a
// free display, with a window manager), and the test meets it as a user does. It finds the
// program's windows and reads their titles and properties, sends synthetic keyboard and mouse
// input through the X server's XTEST extension, sends what a window manager sends (the close
// request, maximise), grabs what the screen shows, and saves screenshots as PNG files.
//
// Nothing here calls into the program: every check goes through the window system or through
// the files the program writes. Waits poll with generous timeouts, so a loaded machine slows a
// test down without failing it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace gui {

// X resource ids and key symbols (XK_... from <X11/keysym.h>), without Xlib's macros.
using TWindow = unsigned long;
using TKeySym = unsigned long;

// Timeouts, in seconds, long enough for a sanitizer build on a busy machine.
inline constexpr double kStartTimeout = 90;
inline constexpr double kTimeout = 30;

// Polls done() every 20 ms until it holds or the time is up; the result of the last poll.
bool waitUntil(const std::function<bool()>& done, double seconds = kTimeout);

struct TRect {
  int x = 0, y = 0, width = 0, height = 0;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
  bool operator==(const TRect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TRect& r);

// Pixels as red, green, blue bytes, row by row from the top.
struct TImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  TImage crop(const TRect& r) const;
  // Pixels for which test(r, g, b) holds.
  int count(const std::function<bool(int, int, int)>& test) const;
  bool savePng(const std::string& path) const;
  // The spans of columns that hold pixels far from the image's most common colour (text on a
  // plain ground: the words of a menu bar, the lines of a dialog), split where at least gap
  // plain columns lie between; each with the rows its ink reaches.
  std::vector<TRect> inkSpans(int gap) const;
  // The same along the rows: the lines of ink.
  std::vector<TRect> inkLines(int gap) const;
};

// A child process with its standard output and error in a file. Ended (by its id) when it
// is still running at destruction.
class TProcess {
 public:
  // argv[0] is the program's path; environment entries ("NAME=value") are added to the
  // test's own environment, an entry "NAME=" removes the variable.
  TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
           const std::string& folder, const std::string& outputFile);
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running();
  // The exit status when the process ends within the time (128 + the signal when a signal
  // ended it), else nothing.
  std::optional<int> waitForExit(double seconds = kTimeout);
  // What the process printed so far.
  std::string output() const;
  // Ends the process: the terminate signal, then the kill signal after a few seconds.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outputFile_;
};

// An X server of the test's own, with a window manager, and the test's connection to it.
class TDesktop {
 public:
  explicit TDesktop(bool windowManager = true, int width = 1024, int height = 768);
  ~TDesktop();
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  bool ok() const { return display_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& displayName() const { return name_; }
  // The environment of a program started on this display: the display, a home and settings
  // folder of the test's own under root, no accessibility bus, no session settings.
  std::vector<std::string> environment(const std::string& root) const;

  // Top-level windows of programs (the window manager's client list), and their titles.
  std::vector<TWindow> windows();
  std::string title(TWindow window);
  // The first window whose title passes the test, once one is shown.
  std::optional<TWindow> waitForWindow(const std::function<bool(const std::string&)>& test,
                                       double seconds = kTimeout);
  std::optional<TWindow> waitForTitle(const std::string& title, double seconds = kTimeout);
  bool exists(TWindow window);
  bool waitUntilGone(TWindow window, double seconds = kTimeout);
  // The window's area in root coordinates (for a top-level window: without the frame).
  TRect rect(TWindow window);
  // The window's own child windows (for a program's window: its native subwindows, such as
  // an OpenGL canvas).
  std::vector<TWindow> children(TWindow window);
  // Shown windows that no window manager handles (open menus, tooltips), larger than 1 × 1.
  std::vector<TRect> popups();
  // A property of 32-bit values (CARDINAL or ATOM), or of atoms by name.
  std::vector<long> numbers(TWindow window, const char* property);
  std::vector<std::string> atomNames(TWindow window, const char* property);
  // Whether the keyboard focus is in the window or in one of its subwindows.
  bool focused(TWindow window);
  // Asks the window manager to activate the window and waits for the keyboard focus.
  bool activate(TWindow window, double seconds = kTimeout);

  // What the screen shows inside the rectangle (root coordinates).
  TImage grab(const TRect& r);
  TImage grab(TWindow window) { return grab(rect(window)); }
  // What the rectangle shows once it is drawn: two looks a little apart agree, and it is not
  // of one colour.
  TImage grabSettled(const TRect& r, double seconds = kTimeout);
  TImage grabSettled(TWindow window, double seconds = kTimeout) {
    return grabSettled(rect(window), seconds);
  }

  // Synthetic input, as from the real keyboard and mouse. A press comes at least the double
  // click time after the one before, so that two clicks or drags never make a double click.
  void moveTo(int x, int y);
  void press(int button = 1);
  void release(int button = 1);
  void click(int x, int y, int button = 1);
  void keyDown(TKeySym key);
  void keyUp(TKeySym key);
  // Presses the key with the modifiers (XK_Control_L, XK_Shift_L, ...) held.
  void tap(TKeySym key, std::initializer_list<TKeySym> modifiers = {});
  // Types text made of characters that have a key of their own or a shifted one.
  void type(const std::string& text);
  // Presses the button at the start, moves to the end in steps and releases it there, with
  // the modifiers held throughout.
  void drag(int x0, int y0, int x1, int y1, int button = 1,
            std::initializer_list<TKeySym> modifiers = {}, int steps = 12);

  // What a window manager sends: the close request (WM_DELETE_WINDOW), and maximising.
  void requestClose(TWindow window);
  void requestMaximise(TWindow window);

 private:
  void flush();
  void keyEvent(TKeySym key, bool down);

  std::string name_;
  std::string error_;
  void* display_ = nullptr;  // the test's Xlib connection
  pid_t serverPid_ = -1;
  std::unique_ptr<TProcess> windowManager_;
  std::string root_;
  double lastPress_ = -1e9;  // seconds of the steady clock
};

// The base of GUI tests: a desktop of the test's own, a folder of the test's own (removed when
// the test passes), the program started there, and screenshots kept in the build tree.
class TGuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's folder (under the system's temporary folder).
  const std::string& root() const { return root_; }
  // A fresh program folder in the test's folder: the program of the build's bin folder, beside
  // a copy of the demo game folder's GameData when asked. Returns the folder.
  std::string makeProgramFolder(const std::string& program, bool withGameData = true);
  // Starts the program of a program folder (or of the build's bin folder when folder is empty)
  // on the desktop, in that folder.
  TProcess& start(const std::string& program, const std::string& folder);
  // Saves what the rectangle shows as <suite>.<test>.<name>.png in the build's gui-screenshots
  // folder; returns the file's path.
  std::string screenshot(const TRect& r, const std::string& name);
  // Where a program started by start() keeps its settings ("Tavorin7.ini").
  std::string settingsFolder() const;

  std::unique_ptr<TDesktop> desktop;
  std::unique_ptr<TProcess> program;
  // Entries added to (or, as "NAME=", taken from) the environment of programs start() starts.
  std::vector<std::string> extraEnvironment;

 private:
  std::string root_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace gui
