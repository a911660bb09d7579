// Our guide in a window of the program's own, for a machine without a web browser: the HTML
// document as it is, with its pictures; its links open inside the window.
#pragma once

#include <string>

class wxWindow;

// Shows the guide of that file (which exists) in a new window over the parent.
void showGuideWindow(wxWindow* parent, const std::string& path);
