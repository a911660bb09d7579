// Accessible names of controls, for screen readers and for tests that find controls by name.
#pragma once

#include <string>

class wxWindow;

namespace platform::ui {

// Names the control: its window name, and the name the accessibility interface reports (on
// GTK the control's ATK name; controls with a label of their own report that label anyway).
void setAccessibleName(wxWindow* window, const std::string& name);

}  // namespace platform::ui
