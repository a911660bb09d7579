/*
 * Answers each prompt by opening a modal dialog or message box and turning its outcome into a
 * plain value for the caller. The calls block until the user closes the window, and the dialogs
 * live on the stack, so their answers are read out before they are destroyed. For the dialogs
 * shown here, any result but wxID_OK becomes an empty optional. The window given at construction
 * is resolved to its top-level parent afresh for each prompt.
 */
#include "panel/ui/WindowPrompts.h"

#include <wx/window.h>

#include "animation/ui/KeyFrameDialogs.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/FileDialog.h"
#include "poselib/ui/PoseDialogs.h"

namespace {

// Leaves the title unset, since the open and save prompts share these options and each adds its
// own.
platform::ui::TFileDialogOptions optionsOf(const platform::TFileChoice& choice) {
  platform::ui::TFileDialogOptions options;
  options.filter = choice.filter;
  options.defaultExtension = choice.defaultExtension;
  options.initialName = choice.initialName;
  options.initialFolder = choice.initialFolder;
  return options;
}

// Climbs from a page or control to the frame or dialog holding it, so that the prompt belongs to
// that whole window; null stays null.
wxWindow* top(wxWindow* window) {
  return window ? wxGetTopLevelParent(window) : nullptr;
}

}  // namespace

void CWindowPrompts::message(const std::string& text, const std::string& caption) {
  platform::ui::messageBox(top(parent_), text, caption);
}

platform::TPrompts::TAnswer CWindowPrompts::question(const std::string& text,
                                                     const std::string& caption, bool withCancel) {
  using platform::ui::TMessageAnswer;
  using platform::ui::TMessageButtons;
  const TMessageAnswer answer =
      platform::ui::messageBox(top(parent_), text, caption,
                               withCancel ? TMessageButtons::YesNoCancel : TMessageButtons::YesNo);
  // Whatever is neither Yes nor Cancel counts as No.
  if (answer == TMessageAnswer::Yes) return kYes;
  if (answer == TMessageAnswer::Cancel) return kCancel;
  return kNo;
}

// Only an explicit OK gives true.
bool CWindowPrompts::confirm(const std::string& text, const std::string& caption) {
  return platform::ui::messageBox(top(parent_), text, caption,
                                  platform::ui::TMessageButtons::OkCancel) ==
         platform::ui::TMessageAnswer::Ok;
}

std::optional<std::string> CWindowPrompts::openFile(const platform::TFileChoice& choice) {
  platform::ui::TFileDialogOptions options = optionsOf(choice);
  options.title = "Open";
  return platform::ui::chooseFileToOpen(top(parent_), options);
}

std::optional<std::string> CWindowPrompts::saveFile(const platform::TFileChoice& choice) {
  platform::ui::TFileDialogOptions options = optionsOf(choice);
  options.title = "Save As";
  return platform::ui::chooseFileToSave(top(parent_), options);
}

std::optional<std::string> CWindowPrompts::inputName(const std::string& initial,
                                                     const std::string& caption, bool noCancel) {
  CSubsetName dialog(top(parent_), initial, caption, noCancel);
  // Callers must allow for an empty optional even with noCancel set, as the flag only goes to the
  // dialog and the result is still tested here.
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.text();
}

// The limits are handed to the dialog; the value it returns is not compared with them again here.
std::optional<int> CWindowPrompts::inputValue(int minimum, int maximum, const std::string& prompt) {
  CIntValue dialog(top(parent_), minimum, maximum, prompt);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.value();
}

std::optional<platform::TNewKeyFrameAnswer> CWindowPrompts::newKeyFrame(
    const std::vector<std::string>& poses, bool bounce) {
  CNewKeyFrame dialog(top(parent_), poses, bounce);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.answer();
}

std::optional<platform::TAddKeyFrameAnswer> CWindowPrompts::addKeyFrame(
    const std::vector<std::string>& poses, const std::vector<std::string>& subsets, int minimum,
    int maximum) {
  // defineSubset has to be set before this call for the dialog to receive a usable callback; a
  // default-constructed one is empty.
  CAddKeyFrame dialog(top(parent_), poses, subsets, minimum, maximum, defineSubset);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.answer();
}

std::optional<platform::TSelectPoseAnswer> CWindowPrompts::selectPose(
    const platform::TSelectPoseRequest& request) {
  // Takes the same defineSubset callback as addKeyFrame, so both dialogs define subsets through
  // one flow.
  CSelectPose dialog(top(parent_), request, defineSubset);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.answer();
}

std::optional<platform::TSubsetAnswer> CWindowPrompts::selectSubset(
    const std::vector<std::string>& rows) {
  CSelectSubSet dialog(top(parent_), rows);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.answer();
}
