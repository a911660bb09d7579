// Starting a program on the window system.
#pragma once

#include <functional>

namespace platform::ui {

// Starts the window system and runs body in place of a message loop: a program made of one
// modal dialog shows it in body and returns. Returns body's result, or nonzero when the
// window system cannot start. The command line is passed to the window system only.
int runApplication(int argc, char** argv, std::function<int()> body);

}  // namespace platform::ui
