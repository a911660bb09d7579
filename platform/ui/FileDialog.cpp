/*
 * Shows the toolkit's modal file and folder choosers and returns the choice as UTF-8, or nullopt
 * when cancelled. Opening and saving share chooseFile and differ only in the style flags they
 * pass; it converts the filter before the dialog and completes the extension after it.
 */
#include "platform/ui/FileDialog.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <vector>

namespace platform::ui {

namespace {

// Empty parts are kept, so "a|b||" gives "a", "b", "" and "", and empty text gives one empty part.
// Callers drop what they don't want.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string nativeFileFilter(const std::string& filter) {
  // "Any file (*.*)|*.*||" splits into four parts, of which the two empty ones at the end are
  // dropped. The result is "Any file (*.*)|*.*" on Windows and "Any file (*.*)|*" elsewhere.
  std::vector<std::string> parts = split(filter, '|');
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
#if !defined(_WIN32)
    // Odd parts are the patterns; the even ones are descriptions, whose text must stay as written
    // even where it contains "*.*".
    if (i % 2 == 1) {
      std::string patterns;
      for (const std::string& pattern : split(part, ';')) {
        if (!patterns.empty()) patterns += ';';
        patterns += pattern == "*.*" ? "*" : pattern;
      }
      part = patterns;
    }
#endif
    if (i) result += '|';
    result += part;
  }
  return result;
}

namespace {

std::optional<std::string> chooseFile(wxWindow* parent, const TFileDialogOptions& options,
                                      long style) {
  wxFileDialog dialog(parent, wxString::FromUTF8(options.title),
                      wxString::FromUTF8(options.initialFolder),
                      wxString::FromUTF8(options.initialName),
                      wxString::FromUTF8(nativeFileFilter(options.filter)), style);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;

  wxString path = dialog.GetPath();
  std::string extension = options.defaultExtension;
  // The leading dot goes because one is added below: both "txt" and ".txt" turn "notes" into
  // "notes.txt", while "notes.md" is left alone.
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (!extension.empty() && !wxFileName(path).HasExt()) {
    path += '.';
    path += wxString::FromUTF8(extension);
  }
  return path.utf8_string();
}

}  // namespace

std::optional<std::string> chooseFileToOpen(wxWindow* parent, const TFileDialogOptions& options) {
  long style = wxFD_OPEN;
  // Without this flag the user may type a name that doesn't exist, so a caller that clears
  // fileMustExist must handle a missing file.
  if (options.fileMustExist) style |= wxFD_FILE_MUST_EXIST;
  return chooseFile(parent, options, style);
}

std::optional<std::string> chooseFileToSave(wxWindow* parent, const TFileDialogOptions& options) {
  return chooseFile(parent, options, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

std::optional<std::string> chooseFolder(wxWindow* parent, const std::string& title,
                                        const std::string& initialFolder) {
  // Without a folder of its own the chooser starts in the current folder, as the file dialog
  // does, not in a list of recent files.
  const wxString start = initialFolder.empty() ? wxGetCwd() : wxString::FromUTF8(initialFolder);
  wxDirDialog dialog(parent, wxString::FromUTF8(title), start,
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.GetPath().utf8_string();
}

}  // namespace platform::ui
