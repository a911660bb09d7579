/*
 * Translates the button and answer enums to and from the wxWidgets flags around one modal
 * wxMessageBox call, and passes the beep on to wxBell.
 */
#include "platform/ui/Feedback.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace platform::ui {

TMessageAnswer messageBox(wxWindow* parent, const std::string& text, const std::string& caption,
                          TMessageButtons buttons) {
  long style = wxOK;
  if (buttons == TMessageButtons::YesNo) style = wxYES_NO;
  if (buttons == TMessageButtons::YesNoCancel) style = wxYES_NO | wxCANCEL;
  if (buttons == TMessageButtons::OkCancel) style = wxOK | wxCANCEL;
  const int answer =
      wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style | wxCENTRE, parent);
  if (answer == wxYES) return TMessageAnswer::Yes;
  if (answer == wxNO) return TMessageAnswer::No;
  if (answer == wxCANCEL) return TMessageAnswer::Cancel;
  // Whatever is not Yes, No or Cancel counts as Ok, which covers both the plain and the OK/Cancel
  // box.
  return TMessageAnswer::Ok;
}

void beep() {
  wxBell();
}

}  // namespace platform::ui
