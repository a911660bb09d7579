/*
 * Starts the program: the main frame receives the executable's folder and is shown only after
 * CreateClient succeeds; otherwise startup ends with false.
 */
#include "shell/ui/TavorinApp.h"

#include <wx/stdpaths.h>

#include "scene/WorldStart.h"
#include "shell/ui/MainFrame.h"

bool CTavorin7App::OnInit() {
  SetAppName("Tavorin Framework");
  const std::string exe = wxStandardPaths::Get().GetExecutablePath().utf8_string();
  frame_ = new CMainFrame(programFolderOf(exe));
  SetTopWindow(frame_);
  if (!frame_->CreateClient()) {
    frame_->Destroy();
    return false;
  }
  frame_->Show(true);
  return true;
}
