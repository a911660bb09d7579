#include "Accessibility.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace gui {

namespace {

constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kBusDaemon = "/usr/bin/dbus-daemon";

}  // namespace

// The process id and the object's address make the folder name distinct between parallel tests and
// between two buses in one process; leftovers under the same name are cleared first. A missing
// tool or a process that does not stay up leaves ok_ false with the reason in error_.
TAccessibilityBus::TAccessibilityBus(const std::string& display) {
  folder_ = (fs::temp_directory_path() / ("tavorin-a11y-" + std::to_string(getpid()) + "-" +
                                          std::to_string(reinterpret_cast<uintptr_t>(this))))
                .string();
  std::error_code ec;
  fs::remove_all(folder_, ec);
  fs::create_directories(folder_);
  std::ofstream(folder_ + "/not-a-folder") << "a file, so that no runtime folder is made in it\n";
  if (!fs::exists(TAVORIN_GUI_PYTHON) || !fs::exists(kBusLauncher) || !fs::exists(kBusDaemon)) {
    error_ = "the accessibility bus needs " TAVORIN_GUI_PYTHON " with pyatspi and " +
             std::string(kBusLauncher) + " (scripts/setup)";
    return;
  }
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;
  bus_ =
      std::make_unique<TProcess>(std::vector<std::string>{kBusDaemon, "--session", "--nofork",
                                                          "--nopidfile", "--address=" + address_},
                                 std::vector<std::string>{}, folder_, folder_ + "/bus.log");
  // The wait also ends when the daemon exits, so a failed start does not use up the whole timeout.
  // The second check is needed because either condition ends the wait.
  if (!waitUntil([&] { return fs::exists(socket) || !bus_->running(); }) || !bus_->running()) {
    error_ = "no session bus: " + bus_->output();
    return;
  }
  // The accessibility bus keeps its socket in a runtime folder of its own: parallel tests
  // must not share one.
  const std::string runtime = folder_ + "/run";
  fs::create_directories(runtime);
  // This list already has an XDG_RUNTIME_DIR that lies below a plain file. The launcher needs the
  // real folder appended below, or it has nowhere to put its socket.
  std::vector<std::string> launcherEnvironment = environment();
  launcherEnvironment.push_back("DISPLAY=" + display);
  launcherEnvironment.push_back("XDG_RUNTIME_DIR=" + runtime);
  launcherEnvironment.push_back("HOME=" + folder_);
  launcher_ =
      std::make_unique<TProcess>(std::vector<std::string>{kBusLauncher, "--launch-immediately"},
                                 launcherEnvironment, folder_, folder_ + "/launcher.log");
  // Taken once, right after the start; ok_ does not follow the launcher later.
  ok_ = launcher_->running();
  if (!ok_) error_ = "no accessibility bus: " + launcher_->output();
}

// The launcher stops before the bus it is connected to. Either pointer is null when the
// constructor returned early, and the error code keeps a failed removal from throwing out of a
// destructor.
TAccessibilityBus::~TAccessibilityBus() {
  if (launcher_) launcher_->stop();
  if (bus_) bus_->stop();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::vector<std::string> TAccessibilityBus::environment() const {
  // A program's bridge would also offer a direct connection, a socket in its runtime folder;
  // the first look over one waits many seconds for the program (and whether the socket's
  // path fits depends on the test's name). A runtime folder inside a file cannot be made, so
  // the looks go through the accessibility bus.
  return {"DBUS_SESSION_BUS_ADDRESS=" + address_,
          "NO_AT_BRIDGE=", "XDG_RUNTIME_DIR=" + folder_ + "/not-a-folder/run"};
}

std::vector<TAccessible> TAccessibilityBus::objects(const std::string& program,
                                                    const std::string& combo) {
  std::vector<TAccessible> found;
  if (!ok_) return found;
  const std::string output = folder_ + "/objects.txt";
  std::vector<std::string> command = {TAVORIN_GUI_PYTHON,
                                      TAVORIN_GUI_SOURCE "/accessible_objects.py", program};
  if (!combo.empty()) command.push_back(combo);
  // A process's output is appended to its file: left there, the objects of earlier looks
  // would come first and their old places be read as the present ones.
  std::error_code ec;
  fs::remove(output, ec);
  TProcess look(command, environment(), folder_, output);
  const std::optional<int> status = look.waitForExit(kTimeout);
  if (status != 0) {
    lastError_ = "the look at the accessible objects failed (" +
                 (status ? std::to_string(*status) : std::string("no exit")) + "): ..." +
                 look.output().substr(look.output().size() > 600 ? look.output().size() - 600 : 0);
    return found;
  }
  std::istringstream lines(readFile(output));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 7) continue;
    TAccessible a;
    a.role = cells[0];
    a.name = cells[1];
    a.rect = {std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4]), std::stoi(cells[5])};
    const std::string& states = cells[6];
    a.showing = states.find('s') != std::string::npos;
    a.enabled = states.find('e') != std::string::npos;
    a.checked = states.find('c') != std::string::npos;
    a.selected = states.find('l') != std::string::npos;
    if (cells.size() > 7 && !cells[7].empty()) a.value = std::stod(cells[7]);
    if (cells.size() > 8) a.combo = cells[8];
    if (cells.size() > 9) a.text = cells[9];
    found.push_back(a);
  }
  return found;
}

// Takes the first match in the script's order and passes over matches that are off screen. No
// combo box is named for the look, so this is not the way to reach list items.
std::optional<TAccessible> TAccessibilityBus::find(const std::string& program,
                                                   const std::string& name,
                                                   const std::string& role) {
  for (const TAccessible& a : objects(program)) {
    if (a.name == name && (role.empty() || a.role == role) && a.onScreen()) {
      return a;
    }
  }
  return std::nullopt;
}

std::optional<TAccessible> TAccessibilityBus::waitFor(const std::string& program,
                                                      const std::string& name,
                                                      const std::string& role, double seconds) {
  std::optional<TAccessible> found;
  // Each try runs the script again. The result is assigned inside the condition so that the
  // successful look is the one returned; after a timeout it is empty.
  waitUntil([&] { return (found = find(program, name, role)).has_value(); }, seconds);
  return found;
}

}  // namespace gui
