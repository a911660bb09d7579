#include "platform/ui/Feedback.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace platform::ui {

TMessageAnswer messageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                          TMessageButtons buttons) {
  const long style = buttons == TMessageButtons::YesNo ? wxYES_NO : wxOK;
  const int answer =
      wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style | wxCENTRE, parent);
  if (answer == wxYES) return TMessageAnswer::Yes;
  if (answer == wxNO) return TMessageAnswer::No;
  return TMessageAnswer::Ok;
}

void beep() {
  wxBell();
}

}  // namespace platform::ui
