// The progress of a numbered screen capture: the frames written so far, the disk space the
// whole capture takes, and Cancel, which ends the capture after the picture being written.
// Modeless: the view goes on drawing the frames it captures.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>

class wxGauge;
class wxStaticText;

class CCaptureProgress : public wxDialog {
 public:
  // cancel runs on Cancel, Escape or the window's close box.
  CCaptureProgress(wxWindow* parent, std::function<void()> cancel);

  // Shows written of total pictures, each fileBytes long.
  void ShowProgress(int written, int total, uint64_t fileBytes);

 private:
  void cancelCapture();

  std::function<void()> cancel_;
  wxStaticText* frames_ = nullptr;
  wxStaticText* space_ = nullptr;
  wxGauge* gauge_ = nullptr;
  int shownWritten_ = -1;
  int shownTotal_ = -1;
};
