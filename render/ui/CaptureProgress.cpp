/*
 * Builds and updates the small dialog that accompanies a running picture sequence. The constructor
 * lays out two text lines, a gauge and a button, and ShowProgress refreshes the first three when
 * the counts change. The button and the close box both lead to cancelCapture, which runs the
 * handler once.
 */
#include "render/ui/CaptureProgress.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "platform/ui/Accessible.h"
#include "render/ViewScene.h"

CCaptureProgress::CCaptureProgress(wxWindow* parent, std::function<void()> cancel)
    : wxDialog(parent, wxID_ANY, "Screen capture", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX),
      cancel_(std::move(cancel)) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  // Wide enough for the longest lines a capture shows.
  frames_ = new wxStaticText(this, wxID_ANY, captureFramesText(9999, 9999));
  space_ = new wxStaticText(this, wxID_ANY, captureSpaceText(9999, 9999, 999u << 20));
  gauge_ = new wxGauge(this, wxID_ANY, 1, wxDefaultPosition, wxSize(320, -1));
  platform::ui::setAccessibleName(gauge_, "Capture progress");
  auto* cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
  platform::ui::setAccessibleName(cancelButton, "Cancel");
  column->Add(frames_, 0, wxLEFT | wxRIGHT | wxTOP, 12);
  column->Add(gauge_, 0, wxEXPAND | wxALL, 12);
  column->Add(space_, 0, wxLEFT | wxRIGHT, 12);
  column->Add(cancelButton, 0, wxALIGN_RIGHT | wxALL, 12);
  SetSizerAndFit(column);
  SetEscapeId(wxID_CANCEL);
  cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancelCapture(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancelCapture(); });
  // Over the top left of the window, beside the view rather than over it.
  if (parent) SetPosition(parent->GetScreenPosition() + wxPoint(24, 96));
}

void CCaptureProgress::ShowProgress(int written, int total, uint64_t fileBytes) {
  // The shown counts start at -1, so the first call fills the labels even with 0 pictures written.
  if (written == shownWritten_ && total == shownTotal_) return;
  shownWritten_ = written;
  shownTotal_ = total;
  frames_->SetLabel(wxString::FromUTF8(captureFramesText(written, total)));
  space_->SetLabel(wxString::FromUTF8(captureSpaceText(written, total, fileBytes)));
  // The range is at least 1 and the value stays inside it: 0 of 0 gives range 1 and value 0, and
  // 12 of 10 would show 10.
  gauge_->SetRange(std::max(total, 1));
  gauge_->SetValue(std::clamp(written, 0, std::max(total, 1)));
}

void CCaptureProgress::cancelCapture() {
  // The handler is moved out before it runs, so a second press or close finds cancel_ empty and
  // does nothing.
  if (cancel_) std::exchange(cancel_, nullptr)();
}
