// The file open dialog and the folder chooser.
#pragma once

#include <optional>
#include <string>

class wxWindow;

namespace platform::ui {

struct TFileDialogOptions {
  std::string title;
  // Pairs of description and patterns separated by "|", as in "Any file (*.*)|*.*||"; the
  // closing empty pair may be left out. Several patterns in one pair are separated by ";".
  std::string filter;
  // Added to a chosen name that has no extension (with or without its leading ".").
  std::string defaultExtension;
  std::string initialName;
  std::string initialFolder;
  // The dialog has no read-only box on every platform; where it has one, it is hidden.
  bool hideReadOnly = true;
  bool fileMustExist = true;
};

// Shows the modal file open dialog. The chosen path, or nothing when it is cancelled.
std::optional<std::string> chooseFileToOpen(wxWindow* parent, const TFileDialogOptions& options);

// Shows the modal file save dialog, which asks before an existing file is replaced. The
// chosen path (with the default extension added when it has none), or nothing.
std::optional<std::string> chooseFileToSave(wxWindow* parent, const TFileDialogOptions& options);

// Shows the platform's modal folder chooser, starting in initialFolder, or in the current
// folder when none is given. The chosen folder, or nothing when it is cancelled.
std::optional<std::string> chooseFolder(wxWindow* parent, const std::string& title,
                                        const std::string& initialFolder = "");

// The filter in the form the window system takes: the closing empty pair dropped, and "*.*"
// (every file) as "*" where a pattern needs no dot.
std::string nativeFileFilter(const std::string& filter);

}  // namespace platform::ui
