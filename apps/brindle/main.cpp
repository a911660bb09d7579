// Brindle: the main dialog runs modally as the main window; when it ends, the program exits.
#include <wx/app.h>

#include "platform/ui/Application.h"
#include "renamer/ui/BrindleDialog.h"

int main(int argc, char** argv) {
  return platform::ui::runApplication(argc, argv, [] {
    CBrindleDialog dialog(nullptr);
    wxTheApp->SetTopWindow(&dialog);
    dialog.ShowModal();
    wxTheApp->SetTopWindow(nullptr);
    return 0;
  });
}
