// The application object of Tavorin: it creates the main frame and shows it.
#pragma once

#include <wx/app.h>

class CMainFrame;

class CTavorin7App : public wxApp {
 public:
  bool OnInit() override;
  CMainFrame* MainFrame() const { return frame_; }

 private:
  CMainFrame* frame_ = nullptr;
};
