// The main dialog of Brindle: three lines of instructions, the check box that removes the type
// information from the new names, and "Process", which renames a chosen folder's resources.
#pragma once

#include <wx/dialog.h>

#include "renamer/ResourceRenamer.h"

class wxCheckBox;
class wxButton;

class CBrindleDialog : public wxDialog {
 public:
  static constexpr int kDialogId = 102;
  static constexpr int kProcessId = 1000;
  static constexpr int kRemoveTypeInfoId = 1001;

  explicit CBrindleDialog(wxWindow* parent);

  bool RemoveTypeInfo() const;

 private:
  void OnProcess(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);

  wxCheckBox* removeTypeInfo_ = nullptr;
  wxButton* process_ = nullptr;
  TResourceRenamer renamer_;
};
