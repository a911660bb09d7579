// The accessibility interface of the programs under test (AT-SPI): a session bus and an
// accessibility bus of the test's own, and a look at the accessible objects of a program by
// their names, as a screen reader sees them: role, place on the screen, states and value.
// Tests find controls by name here, then act on them with the desktop's real input.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiHarness.h"

namespace gui {

struct TAccessible {
  std::string role;  // "push button", "combo box", "slider", "menu item", "page tab", ...
  std::string name;
  TRect rect;
  bool showing = false, enabled = false, checked = false, selected = false;
  double value = 0;   // sliders
  std::string combo;  // the combo box whose list holds it
  std::string text;   // what a label shows
  // On the screen now: showing, with a place (objects out of view have none).
  bool onScreen() const { return showing && rect.width > 1 && rect.x > -10000; }
};

class TAccessibilityBus {
 public:
  // Starts a session bus and the accessibility bus in a folder of its own, for programs on
  // the X display.
  explicit TAccessibilityBus(const std::string& display);
  ~TAccessibilityBus();
  TAccessibilityBus(const TAccessibilityBus&) = delete;
  TAccessibilityBus& operator=(const TAccessibilityBus&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // Why the last look at the objects failed.
  const std::string& lastError() const { return lastError_; }
  // What a program needs to publish its accessible objects on these buses.
  std::vector<std::string> environment() const;

  // Every accessible object of the program with a name, as the program shows them now; of
  // the combo boxes' list items only those of the combo box named (none when empty).
  std::vector<TAccessible> objects(const std::string& program, const std::string& combo = "");
  // The first object of that name (and role, when given) that is showing on the screen.
  std::optional<TAccessible> find(const std::string& program, const std::string& name,
                                  const std::string& role = "");
  // Waits until such an object shows.
  std::optional<TAccessible> waitFor(const std::string& program, const std::string& name,
                                     const std::string& role = "", double seconds = kTimeout);

 private:
  std::string folder_;
  std::string address_;
  std::unique_ptr<TProcess> bus_;
  std::unique_ptr<TProcess> launcher_;
  bool ok_ = false;
  std::string error_;
  std::string lastError_;
};

}  // namespace gui
