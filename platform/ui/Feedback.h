// Message boxes and the default beep.
#pragma once

#include <string>

class wxWindow;

namespace platform::ui {

enum class TMessageButtons { Ok, YesNo, YesNoCancel, OkCancel };
enum class TMessageAnswer { Ok, Yes, No, Cancel };

// Shows a modal message box with the text, the caption and the buttons.
TMessageAnswer messageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                          TMessageButtons buttons = TMessageButtons::Ok);

// Sounds the default system beep.
void beep();

}  // namespace platform::ui
