/*
 * Runs GUI tests on a private X server. A desktop object starts Xvfb and, on request, a window
 * manager as child processes, then connects to the server as an ordinary X client. Over that
 * connection it sends XTEST input and reads back windows, properties and pixels, which become
 * images that can be searched for ink or saved as PNG. The test base builds a fresh folder and
 * desktop for a test, starts the program with an environment pointing into that folder, and takes
 * it all down again in reverse. Most waiting goes through one polling function, since X clients
 * react in their own time.
 */
#include "GuiHarness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace gui {
namespace {

Display* dpy(void* display) {
  return static_cast<Display*>(display);
}

// Windows come and go while a test looks at them: a request about a window that has just gone
// fails, and the failure is no error of the test.
int ignoreErrors(Display*, XErrorEvent*) {
  // Xlib's default handler prints the error and ends the process. With this one the failing call
  // just reports failure, so callers must check the results of their X requests.
  return 0;
}

void pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The test's environment with the entries changed: "NAME=value" sets, "NAME=" removes.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& changes) {
  // Changes apply in order, so a later entry for the same name replaces an earlier one. The name
  // is compared with its '=' included: "HOME=" does not match "HOMEPATH=x". Each change must
  // therefore contain a '='.
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) result.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(result, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (change.size() > name.size()) result.push_back(change);
  }
  return result;
}

// Returns the child's pid at once, or -1 when fork fails; a program that cannot be run shows only
// later, as exit status 127. execve does not search PATH, so argv[0] must be a path. keepFd is the
// one descriptor above 2 that the child inherits, and -1 keeps none.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& folder, const std::string& outputFile, int keepFd) {
  // The strings and pointer arrays are built before the fork, so the child allocates nothing.
  // After a fork in a process with several threads, the allocator's lock could be held by a thread
  // that does not exist in the child.
  const std::vector<std::string> env = mergedEnvironment(environment);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: its own process group, so that a signal to the test does not reach it twice,
  // and ended when the test process ends, however it ends.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Appending keeps the output of an earlier process that used the same log. If the file cannot be
  // opened, the child goes on writing to the test's own output.
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  // Descriptors opened by the test, such as its X connection, would otherwise stay open in the
  // child. This also closes the originals of the two files just duplicated onto 0, 1 and 2.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keepFd) close(fd);
  }
  // _exit skips the exit handlers and stdio buffers inherited from the test, which would otherwise
  // run or be written a second time.
  if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

Atom atom(Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

// A client message about the window, of 32-bit values, sent to the destination: the window
// itself, or the root for the window manager.
void sendMessage(Display* d, Window window, Window destination, const char* type,
                 std::initializer_list<long> values, long mask) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  // The event was zeroed, so values that are not given go out as 0. Format 32 has room for five
  // values, held in longs whatever the width of long.
  e.xclient.window = window;
  e.xclient.message_type = atom(d, type);
  e.xclient.format = 32;
  int i = 0;
  for (long v : values) e.xclient.data.l[i++] = v;
  XSendEvent(d, destination, False, mask, &e);
  // Waits until the server has taken the event, not until its receiver has acted on it.
  XSync(d, False);
}

struct TShownWindow {
  Window window;
  XWindowAttributes attributes;
};

// The window's children that are shown, with their attributes.
std::vector<TShownWindow> shownChildren(Display* d, Window parentWindow) {
  std::vector<TShownWindow> result;
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parentWindow, &root, &parent, &kids, &count)) return result;
  // A child can vanish between the tree query and this one; its attributes then fail and it is
  // left out. IsViewable also requires that the ancestors are mapped.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) {
      result.push_back({kids[i], a});
    }
  }
  if (kids) XFree(kids);
  return result;
}

// The event mask with which window manager requests must be sent to the root: the manager is the
// client that selects these events there.
constexpr long kToWindowManager = SubstructureRedirectMask | SubstructureNotifyMask;

}  // namespace

// Polls about every 20 ms and tests once more after the deadline, so done runs at least once even
// for 0 seconds, and a change during the last pause still counts. Callers use done to store
// results as well, so it must bear being called repeatedly.
bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    pause(20);
  }
  return done();
}

// Written in X geometry style: x 10, y 20, width 800 and height 600 give "800x600+10+20".
std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// A file that is missing or empty gives an empty string, so a caller cannot tell the two apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- images

TImage TImage::crop(const TRect& r) const {
  TImage out;
  // Both edges are clamped, not the size, so the part outside the image is cut off. In an image
  // 100 wide, x 90 with width 20 gives edges 90 and 100, hence a result 10 wide.
  const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
  const int x1 = std::clamp(r.x + r.width, 0, width), y1 = std::clamp(r.y + r.height, 0, height);
  out.width = x1 - x0;
  out.height = y1 - y0;
  for (int y = y0; y < y1; ++y) {
    out.rgb.insert(out.rgb.end(), at(x0, y), at(x0, y) + 3 * out.width);
  }
  return out;
}

int TImage::count(const std::function<bool(int, int, int)>& test) const {
  int n = 0;
  // The test's bool adds 0 or 1 for each pixel, three bytes at a time.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += test(rgb[i], rgb[i + 1], rgb[i + 2]);
  return n;
}

namespace {

// Whether each pixel is far from the most common colour.
std::vector<bool> inkOf(const TImage& image) {
  std::vector<uint32_t> colours;
  colours.reserve(image.rgb.size() / 3);
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    colours.push_back(image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2]);
  }
  // Sorting puts equal colours side by side, so the longest run is the most common colour. On a
  // tie the smaller packed value wins, because a later run must be strictly longer.
  std::vector<uint32_t> sorted = colours;
  std::sort(sorted.begin(), sorted.end());
  uint32_t ground = 0;
  size_t best = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    if (j - i > best) best = j - i, ground = sorted[i];
    i = j;
  }
  std::vector<bool> ink(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    // The channels are made signed before subtracting, as unsigned differences would wrap around.
    const int dr = static_cast<int>(colours[i] >> 16) - static_cast<int>(ground >> 16);
    const int dg = static_cast<int>(colours[i] >> 8 & 255) - static_cast<int>(ground >> 8 & 255);
    const int db = static_cast<int>(colours[i] & 255) - static_cast<int>(ground & 255);
    // The three channel differences are summed. On a white ground, grey 205 differs by 3 * 50 =
    // 150 and is no ink, while grey 204 differs by 153 and is.
    ink[i] = std::abs(dr) + std::abs(dg) + std::abs(db) > 150;
  }
  return ink;
}

// Runs of lines (columns when alongColumns) holding ink, split at gap plain lines.
std::vector<TRect> spans(const TImage& image, int gap, bool alongColumns) {
  const std::vector<bool> ink = inkOf(image);
  const int lines = alongColumns ? image.width : image.height;
  const int across = alongColumns ? image.height : image.width;
  std::vector<TRect> result;
  // start is -1 while no run is open. low and high bound the ink across the lines; their starting
  // values lie outside the range, so the first ink replaces both.
  int start = -1, last = -1, low = across, high = -1;
  // Closes the open run as a rectangle tight around its ink, with the axes swapped back for
  // columns, and resets the bounds for the next. Without an open run it does nothing.
  auto finish = [&] {
    if (start < 0) return;
    if (alongColumns) {
      result.push_back({start, low, last - start + 1, high - low + 1});
    } else {
      result.push_back({low, start, high - low + 1, last - start + 1});
    }
    start = -1, low = across, high = -1;
  };
  for (int line = 0; line < lines; ++line) {
    int lineLow = across, lineHigh = -1;
    for (int k = 0; k < across; ++k) {
      // Pixels are stored row by row, so the running line is the column in one direction and the
      // row in the other.
      const size_t i = alongColumns ? static_cast<size_t>(k) * image.width + line
                                    : static_cast<size_t>(line) * image.width + k;
      if (!ink[i]) continue;
      lineLow = std::min(lineLow, k);
      lineHigh = std::max(lineHigh, k);
    }
    if (lineHigh < 0) continue;
    if (start >= 0 && line - last > gap) finish();
    if (start < 0) start = line;
    last = line;
    low = std::min(low, lineLow);
    high = std::max(high, lineHigh);
  }
  // The run that reaches the last inked line has no later line to close it.
  finish();
  return result;
}

}  // namespace

std::vector<TRect> TImage::inkSpans(int gap) const {
  return spans(*this, gap, true);
}

std::vector<TRect> TImage::inkLines(int gap) const {
  return spans(*this, gap, false);
}

// Writes a minimal PNG: signature, header, one block of compressed rows and the end mark. Returns
// false when compressing fails or the file cannot be opened.
bool TImage::savePng(const std::string& path) const {
  // PNG stores its numbers with the highest byte first.
  auto put32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
  };
  auto chunk = [&](std::string& file, const char* type, const std::string& data) {
    // The length counts the data alone, but the checksum covers the four type letters as well.
    put32(file, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    file += body;
    put32(file, static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.append(reinterpret_cast<const char*>(at(0, y)), static_cast<size_t>(width) * 3);
  }
  // compressBound gives the largest size the result can take; compress2 then sets packedSize to
  // the real one, and the buffer is cut to it.
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::string header;
  put32(header, static_cast<uint32_t>(width));
  put32(header, static_cast<uint32_t>(height));
  // The length is given because the bytes include zeros, at which a plain C string would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string file = "\x89PNG\r\n\x1a\n";
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", packed);
  chunk(file, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << file;
  return static_cast<bool>(out);
}

// ---- processes

TProcess::TProcess(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& folder,
                   const std::string& outputFile)
    : outputFile_(outputFile) {
  pid_ = spawn(argv, environment, folder, outputFile, -1);
}

TProcess::~TProcess() {
  stop();
}

// Reaps the child when it has ended and keeps its status. Once status_ is set, waitpid is not
// asked again, since the pid is no longer this child's. An end by signal is stored the shell's
// way: SIGKILL, 9, gives 137.
bool TProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

// Empty when the process still runs after the time, or when it was never started.
std::optional<int> TProcess::waitForExit(double seconds) {
  waitUntil([&] { return !running(); }, seconds);
  return status_;
}

std::string TProcess::output() const {
  return readFile(outputFile_);
}

void TProcess::stop() {
  // A child that was already reaped must get no signal, as its pid may by now belong to another
  // process.
  if (!running()) return;
  kill(pid_, SIGTERM);
  // This asks whether there is a status at all: an exit with 0 counts as ended too.
  if (waitForExit(5)) return;
  kill(pid_, SIGKILL);
  waitForExit(30);
}

// ---- the desktop

TDesktop::TDesktop(bool windowManager, int width, int height) {
  // The error handler belongs to the whole process, so a static sets it once, before the first
  // connection.
  static const bool handlerSet = (XSetErrorHandler(ignoreErrors), true);
  (void)handlerSet;
  // The pid separates test processes that run side by side, the object's address the desktops
  // within one process.
  root_ = (fs::temp_directory_path() / ("tavorin-desktop-" + std::to_string(getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this))))
              .string();
  fs::create_directories(root_);

  // Xvfb takes the first free display number and writes it to the pipe.
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t serverPid = spawn({TAVORIN_XVFB, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 screen, "-nolisten", "tcp", "-noreset"},
                                {}, root_, root_ + "/xvfb.log", fds[1]);
  // With the test's own write end closed, a server that dies leaves no writer, and the read below
  // returns 0 instead of waiting for the full minute.
  close(fds[1]);
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The number is complete only with its newline, as a read may bring just part of it. The short
  // poll lets the loop look at the deadline.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Stored before the check, so that the destructor also ends a server that gave no number in
  // time.
  serverPid_ = serverPid;
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start: " + readFile(root_ + "/xvfb.log");
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  Display* d = XOpenDisplay(name_.c_str());
  if (!d) {
    error_ = "cannot connect to " + name_;
    return;
  }
  int event, errorBase, major, minor;
  if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor)) {
    error_ = "the X server has no XTEST extension";
    XCloseDisplay(d);
    return;
  }
  // Must be set before waiting for the window manager, because numbers() reads through it.
  display_ = d;

  if (windowManager) {
    windowManager_ =
        std::make_unique<TProcess>(std::vector<std::string>{TAVORIN_WINDOW_MANAGER, "--sm-disable"},
                                   environment(root_), root_, root_ + "/wm.log");
    // A window manager that follows EWMH sets this property on the root once it is in charge. The
    // wait also ends when the process dies, to save the rest of the time, which is why running()
    // is asked again afterwards.
    const bool up = waitUntil(
        [&] {
          if (!windowManager_->running()) return true;
          return !numbers(DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty();
        },
        kStartTimeout);
    if (!up || !windowManager_->running()) {
      error_ = "the window manager did not start: " + windowManager_->output();
      XCloseDisplay(d);
      display_ = nullptr;
    }
  }
}

TDesktop::~TDesktop() {
  // The order matters: the window manager is ended while its server still runs, and the folder
  // goes last, when neither process writes its log there any more.
  if (display_) XCloseDisplay(dpy(display_));
  windowManager_.reset();
  if (serverPid_ > 0) {
    kill(serverPid_, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return waitpid(serverPid_, &status, WNOHANG) == serverPid_; }, 10)) {
      kill(serverPid_, SIGKILL);
      waitpid(serverPid_, &status, 0);
    }
  }
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Creates the folders as well as naming them, so home, settings and caches stay under root and
// away from the user's own. The entries with an empty value remove the variable when spawn merges
// them, which keeps programs off the user's Wayland session and message bus.
std::vector<std::string> TDesktop::environment(const std::string& root) const {
  for (const char* sub : {"home", "config", "cache", "data", "runtime"}) {
    fs::create_directories(fs::path(root) / sub);
  }
  // The XDG base directory rules ask that the runtime folder be open to its owner alone.
  chmod((root + "/runtime").c_str(), 0700);
  return {
      "DISPLAY=" + name_,
      "HOME=" + root + "/home",
      "XDG_CONFIG_HOME=" + root + "/config",
      "XDG_CACHE_HOME=" + root + "/cache",
      "XDG_DATA_HOME=" + root + "/data",
      "XDG_RUNTIME_DIR=" + root + "/runtime",
      "WAYLAND_DISPLAY=",
      "DBUS_SESSION_BUS_ADDRESS=",
      "GDK_BACKEND=x11",
      "NO_AT_BRIDGE=1",
      "GSETTINGS_BACKEND=memory",
      "GTK_THEME=Adwaita",
  };
}

std::vector<TWindow> TDesktop::windows() {
  Display* d = dpy(display_);
  std::vector<TWindow> result;
  // The window manager keeps this list on the root. Its entries may be windows that are not shown,
  // such as minimised ones.
  for (long w : numbers(DefaultRootWindow(d), "_NET_CLIENT_LIST")) {
    result.push_back(static_cast<TWindow>(w));
  }
  if (windowManager_) return result;
  // Without a window manager: the shown children of the root that are no popups.
  for (const TShownWindow& w : shownChildren(d, DefaultRootWindow(d))) {
    if (!w.attributes.override_redirect) result.push_back(w.window);
  }
  return result;
}

std::string TDesktop::title(TWindow window) {
  Display* d = dpy(display_);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string result;
  // The length is counted in 32-bit units, so up to 16 KiB are read. A missing property is still a
  // Success, with no data, and then the older WM_NAME is tried.
  if (XGetWindowProperty(d, window, atom(d, "_NET_WM_NAME"), 0, 4096, False, atom(d, "UTF8_STRING"),
                         &type, &format, &items, &after, &data) == Success &&
      data && format == 8) {
    result.assign(reinterpret_cast<char*>(data), items);
  } else {
    char* name = nullptr;
    if (XFetchName(d, window, &name) && name) {
      result = name;
      XFree(name);
    }
  }
  if (data) XFree(data);
  return result;
}

// Returns the first window in the order of windows() whose title passes and which is shown; empty
// when the time runs out. Titles are read anew on each round, so a window that gets its title late
// is found too.
std::optional<TWindow> TDesktop::waitForWindow(const std::function<bool(const std::string&)>& test,
                                               double seconds) {
  std::optional<TWindow> found;
  waitUntil(
      [&] {
        for (TWindow w : windows()) {
          if (test(title(w))) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy(display_), w, &a) && a.map_state == IsViewable) {
              found = w;
              return true;
            }
          }
        }
        return false;
      },
      seconds);
  return found;
}

std::optional<TWindow> TDesktop::waitForTitle(const std::string& wanted, double seconds) {
  return waitForWindow([&](const std::string& t) { return t == wanted; }, seconds);
}

// Goes by windows(): without a window manager, a window that is merely hidden counts as gone.
bool TDesktop::exists(TWindow window) {
  const std::vector<TWindow> all = windows();
  return std::find(all.begin(), all.end(), window) != all.end();
}

bool TDesktop::waitUntilGone(TWindow window, double seconds) {
  return waitUntil([&] { return !exists(window); }, seconds);
}

TRect TDesktop::rect(TWindow window) {
  Display* d = dpy(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a)) return {};
  int x = 0, y = 0;
  Window child;
  // The attributes give a position relative to the parent, which may be the window manager's
  // frame. Translating the window's own corner gives its place on the screen, without the frame.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

std::vector<TWindow> TDesktop::children(TWindow window) {
  std::vector<TWindow> result;
  for (const TShownWindow& w : shownChildren(dpy(display_), window)) result.push_back(w.window);
  return result;
}

std::vector<TRect> TDesktop::popups() {
  Display* d = dpy(display_);
  std::vector<TRect> result;
  // Menus and tooltips bypass the window manager with override_redirect and are children of the
  // root, so their position is already a screen position. Windows of one pixel in either direction
  // are left out.
  for (const TShownWindow& w : shownChildren(d, DefaultRootWindow(d))) {
    const XWindowAttributes& a = w.attributes;
    if (a.override_redirect && a.width > 1 && a.height > 1) {
      result.push_back({a.x, a.y, a.width, a.height});
    }
  }
  return result;
}

// Empty when the property is missing or is not of 32-bit format.
std::vector<long> TDesktop::numbers(TWindow window, const char* property) {
  Display* d = dpy(display_);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::vector<long> result;
  if (XGetWindowProperty(d, window, atom(d, property), 0, 1 << 22, False, AnyPropertyType, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 32) {
    // Xlib delivers 32-bit items as an array of long, also where a long has 64 bits; reading them
    // as 32-bit integers would give wrong values there.
    const long* values = reinterpret_cast<const long*>(data);
    result.assign(values, values + items);
  }
  if (data) XFree(data);
  return result;
}

std::vector<std::string> TDesktop::atomNames(TWindow window, const char* property) {
  std::vector<std::string> result;
  for (long a : numbers(window, property)) {
    char* name = XGetAtomName(dpy(display_), static_cast<Atom>(a));
    if (name) {
      result.emplace_back(name);
      XFree(name);
    }
  }
  return result;
}

bool TDesktop::focused(TWindow window) {
  Display* d = dpy(display_);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // The focus may lie on a window inside the one asked about, so the parents are followed up to
  // the root. No focus, or focus that follows the pointer, gives false.
  while (focus && focus != PointerRoot && focus != DefaultRootWindow(d)) {
    if (focus == window) return true;
    Window root, parent, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, focus, &root, &parent, &kids, &count)) return false;
    if (kids) XFree(kids);
    focus = parent;
  }
  return false;
}

bool TDesktop::activate(TWindow window, double seconds) {
  Display* d = dpy(display_);
  // From a pager: the window manager obeys at once.
  sendMessage(d, window, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", {2, CurrentTime},
              kToWindowManager);
  // The message is only a request, so success is judged by the focus arriving. This needs a window
  // manager to carry it out.
  return waitUntil([&] { return focused(window); }, seconds);
}

TImage TDesktop::grab(const TRect& wanted) {
  Display* d = dpy(display_);
  const int screenWidth = DisplayWidth(d, DefaultScreen(d));
  const int screenHeight = DisplayHeight(d, DefaultScreen(d));
  // XGetImage fails for an area that reaches beyond the screen, so the area is cut to it. The
  // result may be smaller than wanted, and is empty when nothing remains.
  const int x0 = std::clamp(wanted.x, 0, screenWidth), y0 = std::clamp(wanted.y, 0, screenHeight);
  const int x1 = std::clamp(wanted.x + wanted.width, 0, screenWidth);
  const int y1 = std::clamp(wanted.y + wanted.height, 0, screenHeight);
  TImage image;
  if (x1 <= x0 || y1 <= y0) return image;
  XSync(d, False);
  // Reading the root instead of a single window brings in whatever overlaps the area, popups and
  // frames included.
  XImage* x = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(x1 - x0),
                        static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!x) return image;
  image.width = x1 - x0;
  image.height = y1 - y0;
  image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
  // Counts the zero bits below a channel's mask: 0xff0000 gives 16. The screen is started with 24
  // bits, so a shifted channel fits one byte.
  auto shiftOf = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shiftOf(x->red_mask), gs = shiftOf(x->green_mask), bs = shiftOf(x->blue_mask);
  for (int y = 0; y < image.height; ++y) {
    for (int col = 0; col < image.width; ++col) {
      const unsigned long p = XGetPixel(x, col, y);
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * image.width + col) * 3];
      out[0] = static_cast<uint8_t>((p & x->red_mask) >> rs);
      out[1] = static_cast<uint8_t>((p & x->green_mask) >> gs);
      out[2] = static_cast<uint8_t>((p & x->blue_mask) >> bs);
    }
  }
  XDestroyImage(x);
  return image;
}

// Returns a picture once two grabs in a row, roughly 100 ms apart, are equal. When the time runs
// out, the last grab is returned even if it was still changing.
TImage TDesktop::grabSettled(const TRect& r, double seconds) {
  TImage last;
  waitUntil(
      [&] {
        TImage now = grab(r);
        // A picture whose bytes are all the same, such as plain black or white, counts as not yet
        // drawn, so such an area uses up the whole time.
        const bool drawn =
            !now.rgb.empty() &&
            std::any_of(now.rgb.begin(), now.rgb.end(), [&](uint8_t v) { return v != now.rgb[0]; });
        const bool same = drawn && now.width == last.width && now.rgb == last.rgb;
        last = std::move(now);
        if (!same) pause(80);
        return same;
      },
      seconds);
  return last;
}

void TDesktop::flush() {
  // Waits until the server has handled the input. The program may still have the resulting events
  // before it.
  XSync(dpy(display_), False);
}

void TDesktop::moveTo(int x, int y) {
  XTestFakeMotionEvent(dpy(display_), -1, x, y, CurrentTime);
  flush();
}

// Keeps presses at least half a second apart, whatever the button, so two clicks in a row stay
// single ones. With the last press at 10.0 s and now 10.2 s, it pauses 301 ms; the extra
// millisecond makes up for the truncation.
void TDesktop::press(int button) {
  // GTK's double click time is 400 ms.
  auto now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const double wait = lastPress_ + 0.5 - now();
  if (wait > 0) pause(static_cast<int>(wait * 1000) + 1);
  lastPress_ = now();
  XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), True, CurrentTime);
  flush();
}

void TDesktop::release(int button) {
  XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), False, CurrentTime);
  flush();
}

void TDesktop::click(int x, int y, int button) {
  moveTo(x, y);
  // Gives the program time to take in the pointer's arrival before the button goes down.
  pause(30);
  press(button);
  pause(30);
  release(button);
}

void TDesktop::keyEvent(TKeySym key, bool down) {
  Display* d = dpy(display_);
  // A key code names a key, not a character: 'a' and 'A' give the same one, and Shift is up to the
  // caller. A symbol missing from the keyboard layout fails the test without ending it.
  const KeyCode code = XKeysymToKeycode(d, key);
  if (code == 0) {
    ADD_FAILURE() << "no key for the symbol " << key;
    return;
  }
  XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  flush();
}

void TDesktop::keyDown(TKeySym key) {
  keyEvent(key, true);
}

void TDesktop::keyUp(TKeySym key) {
  keyEvent(key, false);
}

void TDesktop::tap(TKeySym key, std::initializer_list<TKeySym> modifiers) {
  // The modifiers must be down before the key and stay so until it is up, or the program sees the
  // bare key.
  for (TKeySym m : modifiers) keyDown(m);
  keyDown(key);
  pause(20);
  keyUp(key);
  for (TKeySym m : modifiers) keyUp(m);
  pause(20);
}

// For printable ASCII the key symbol equals the character code. The text is taken byte by byte, so
// other characters do not come out as typed.
void TDesktop::type(const std::string& text) {
  Display* d = dpy(display_);
  for (const char c : text) {
    const TKeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    // Shift is needed when the key gives another symbol without it: on a US layout the key for 'A'
    // gives 'a' alone. A character with no key goes on to tap, which reports it.
    const bool shifted = code && XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) {
      tap(sym, {XK_Shift_L});
    } else {
      tap(sym);
    }
  }
}

void TDesktop::drag(int x0, int y0, int x1, int y1, int button,
                    std::initializer_list<TKeySym> modifiers, int steps) {
  moveTo(x0, y0);
  pause(30);
  for (TKeySym m : modifiers) keyDown(m);
  press(button);
  pause(30);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing spreads the rounding and lands the last step exactly on the end:
    // from 100 to 110 in 4 steps gives 102, 105, 107, 110. steps must be at least 1 for the
    // pointer to move at all.
    moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    pause(10);
  }
  pause(30);
  release(button);
  for (TKeySym m : modifiers) keyUp(m);
  pause(20);
}

// Asks as a title bar's close button does. The program may first show a question or stay open, so
// a test waits for the outcome with waitUntilGone().
void TDesktop::requestClose(TWindow window) {
  Display* d = dpy(display_);
  sendMessage(d, window, window, "WM_PROTOCOLS",
              {static_cast<long>(atom(d, "WM_DELETE_WINDOW")), CurrentTime}, NoEventMask);
}

// Adds both directions in one message and does not wait for the new size.
void TDesktop::requestMaximise(TWindow window) {
  Display* d = dpy(display_);
  const long add = 1, fromPager = 2;
  sendMessage(d, window, DefaultRootWindow(d), "_NET_WM_STATE",
              {add, static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
               static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ")), fromPager},
              kToWindowManager);
}

// ---- the test base

void TGuiTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root_ = (fs::temp_directory_path() / ("tavorin-gui-" + std::string(info->test_suite_name()) +
                                        "-" + info->name() + "-" + std::to_string(getpid())))
              .string();
  std::error_code ec;
  // A folder of the same name can be left from a failed run of this test in the same process, as
  // when tests are repeated.
  fs::remove_all(root_, ec);
  fs::create_directories(root_);
  desktop = std::make_unique<TDesktop>(true, screenWidth, screenHeight);
  // A fatal failure here skips the test's body, but TearDown still runs, which is why it checks
  // whether there is a program.
  ASSERT_TRUE(desktop->ok()) << desktop->error();
}

void TGuiTest::TearDown() {
  const bool failed = HasFailure();
  if (program) {
    // Stopped before its output is read, so that the log is complete, and before the desktop goes,
    // so that it does not lose its server while running.
    program->stop();
    if (failed) std::cerr << "== what the program printed:\n" << program->output() << "\n";
  }
  program.reset();
  desktop.reset();
  std::error_code ec;
  if (failed) {
    std::cerr << "== the test's folder is kept: " << root_ << "\n";
  } else {
    fs::remove_all(root_, ec);
  }
}

std::string TGuiTest::makeProgramFolder(const std::string& name, bool withGameData) {
  const fs::path folder = fs::path(root_) / "program";
  fs::create_directories(folder);
  const fs::path built = fs::path(TAVORIN_BIN_DIR) / name;
  std::error_code ec;
  // The program takes its own folder as the game folder: it runs from the copy's folder.
  fs::create_hard_link(built, folder / name, ec);
  if (ec) fs::copy_file(built, folder / name, fs::copy_options::overwrite_existing);
  if (withGameData) {
    fs::copy(fs::path(TAVORIN_DEMO_DIR) / "GameData", folder / "GameData",
             fs::copy_options::recursive);
  }
  return folder.string();
}

// Without a folder the program runs from the build's folder, with the test's folder as working
// directory. The reference holds until the next start() or TearDown. Starting the same name again
// appends to the same log.
TProcess& TGuiTest::start(const std::string& name, const std::string& folder) {
  const std::string path = (fs::path(folder.empty() ? TAVORIN_BIN_DIR : folder) / name).string();
  std::vector<std::string> environment = desktop->environment(root_);
  environment.push_back("LSAN_OPTIONS=suppressions=" TAVORIN_GUI_LSAN_SUPPRESSIONS
                        ":print_suppressions=0");
  // Added last, so that a test's own entries win over the ones above.
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  program =
      std::make_unique<TProcess>(std::vector<std::string>{path}, environment,
                                 folder.empty() ? root_ : folder, root_ + "/" + name + ".log");
  return *program;
}

// Returns the path written to, or an empty string when the area lies off the screen. A failed save
// fails the test but does not stop it.
std::string TGuiTest::screenshot(const TRect& r, const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::create_directories(TAVORIN_GUI_SCREENSHOTS);
  // A parameterised test's names hold slashes: the file stays in the folder.
  std::string file = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
  std::replace(file.begin(), file.end(), '/', '-');
  const std::string path = (fs::path(TAVORIN_GUI_SCREENSHOTS) / (file + ".png")).string();
  const TImage image = desktop->grab(r);
  if (image.width == 0 || image.height == 0) return {};  // nothing on the screen there
  EXPECT_TRUE(image.savePng(path)) << path;
  return path;
}

std::string TGuiTest::settingsFolder() const {
  // Lies in the folder that environment() gives the program as XDG_CONFIG_HOME, so a test can put
  // settings there before start() or read them afterwards.
  return root_ + "/config/Tavorin";
}

}  // namespace gui
