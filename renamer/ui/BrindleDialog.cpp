/*
 * Builds the dialog window and connects its events to the renamer. The constructor lays out texts
 * and controls in nested sizers, fits the window to them and binds the handlers last. A click on
 * the button reads the check box, asks for a folder and runs the renamer inside the event handler,
 * so the dialog handles no further input until the run ends. Keys and the close box end the modal
 * loop.
 */
#include "renamer/ui/BrindleDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/ui/Feedback.h"
#include "platform/ui/FileDialog.h"
#include "renamer/ui/BrindleIcon.h"

namespace {

// Dialog units of the dialog's layout.
constexpr int kWidthUnits = 330;
constexpr int kHeightUnits = 82;
constexpr int kMarginUnits = 7;

}  // namespace

CBrindleDialog::CBrindleDialog(wxWindow* parent)
    : wxDialog(parent, kDialogId, "TheSims2 Resource File Renamer", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  // Dialog units follow the dialog's font, so margins and gaps scale with the text.
  const int margin = ConvertDialogToPixels(wxSize(kMarginUnits, 0)).GetWidth();
  const int lineGap = ConvertDialogToPixels(wxSize(0, 3)).GetHeight();

  // Nothing here is deleted by hand: the dialog owns its child controls, and the outer sizer, once
  // set, owns the nested ones.
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(
      new wxStaticText(this, wxID_STATIC,
                       "1)  Extract files of interest from package using SimPE to an empty folder"),
      0, wxBOTTOM, lineGap);
  texts->Add(
      new wxStaticText(this, wxID_STATIC,
                       "2) Click 'Process' and navigate to folder containing extracted files "),
      0, wxBOTTOM, lineGap);
  texts->Add(new wxStaticText(this, wxID_STATIC,
                              "    Extracted files in the selected folder - and all subfolders - "
                              "will be renamed to something sensible"),
             0);

  removeTypeInfo_ =
      new wxCheckBox(this, kRemoveTypeInfoId, "Remove file type information from file names");
  removeTypeInfo_->SetValue(true);
  process_ = new wxButton(this, kProcessId, "Process");

  auto* controls = new wxBoxSizer(wxHORIZONTAL);
  controls->Add(removeTypeInfo_, 0, wxALIGN_CENTER_VERTICAL);
  // The spacer takes the spare width and pushes the button to the right edge.
  controls->AddStretchSpacer(1);
  controls->Add(process_, 0, wxALIGN_CENTER_VERTICAL);

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(texts, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, margin);
  all->AddStretchSpacer(1);
  all->Add(controls, 0, wxEXPAND | wxALL, margin);
  // Must come before SetSizerAndFit, which derives the window's size from the sizer's minimum.
  all->SetMinSize(ConvertDialogToPixels(wxSize(kWidthUnits, kHeightUnits)));
  SetSizerAndFit(all);
  // Centred only after fitting, because the position depends on the final size.
  Centre();

  platform::ui::setWindowIcons(*this, brindleIconPictures());

  // Replaces the renamer's silent default, so refused names and failed renames can be heard.
  renamer_.beep = platform::ui::beep;
  Bind(wxEVT_BUTTON, &CBrindleDialog::OnProcess, this, kProcessId);
  // The hook sees a key before the focused control does, so Enter and Escape work wherever the
  // focus is.
  Bind(wxEVT_CHAR_HOOK, &CBrindleDialog::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CBrindleDialog::OnClose, this);
}

bool CBrindleDialog::RemoveTypeInfo() const {
  return removeTypeInfo_->GetValue();
}

// The folder is chosen with the folder chooser: a file dialog could choose a folder only
// through a file in it.
void CBrindleDialog::OnProcess(wxCommandEvent&) {
  // Read before the chooser opens, so the setting is the one in force at the click.
  const bool removeTypeInfo = RemoveTypeInfo();
  const std::optional<std::string> folder =
      platform::ui::chooseFolder(this, "Navigate to required folder - then click Open");
  // The folder goes to process whole; processChosenPath would cut off its last part and walk the
  // parent. A cancelled chooser leaves everything untouched.
  if (folder) renamer_.process(*folder, removeTypeInfo);
}

// Enter ends the dialog as OK unless it goes to the focused "Process" button; Escape ends it
// as Cancel. "Process" is not the default button.
void CBrindleDialog::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() != process_) {
    EndModal(wxID_OK);
  } else if (key == WXK_ESCAPE) {
    EndModal(wxID_CANCEL);
  } else {
    // Passes the key on. Without it Tab, Space and Enter on the button would be swallowed.
    event.Skip();
  }
}

void CBrindleDialog::OnClose(wxCloseEvent& event) {
  // EndModal is valid only while the dialog runs modally; otherwise the event goes on to the
  // default close handling.
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    event.Skip();
  }
}
