// The pose library dialogs: "Access Pose Library" (CSelectPose), "Select joints required for
// subset" (CSelectSubSet) and "Input name" (CSubsetName).
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

class wxTextCtrl;
class wxChoice;
class wxListBox;
class wxButton;

class CSubsetName : public wxDialog {
 public:
  CSubsetName(wxWindow* parent, const std::string& initial, const std::string& caption,
              bool noCancel);
  std::string text() const;

 private:
  wxTextCtrl* edit_ = nullptr;
};

class CSelectSubSet : public wxDialog {
 public:
  CSelectSubSet(wxWindow* parent, const std::vector<std::string>& rows);
  platform::TSubsetAnswer answer() const;

 private:
  wxListBox* joints_ = nullptr;
  wxTextCtrl* name_ = nullptr;
};

class CSelectPose : public wxDialog {
 public:
  // request.apply: the pose is applied (a subset is chosen, no new names); otherwise saved
  // (new names may be added). defineSubset runs the subset definition flow ("" when none).
  CSelectPose(wxWindow* parent, const platform::TSelectPoseRequest& request,
              std::function<std::string()> defineSubset);
  platform::TSelectPoseAnswer answer() const;

 private:
  void ShowComment();
  // An edited comment goes to the pose it was shown for.
  void CommitComment();
  void AddPoseName();

  std::vector<std::string> comments_;
  // Names at these places and beyond were added here: no pose of the library yet.
  size_t libraryPoses_ = 0;
  int shownPose_ = -1;  // whose comment the box shows
  std::function<void(int, const std::string&)> commentChanged_;
  std::function<std::string()> defineSubset_;
  wxChoice* poses_ = nullptr;
  wxChoice* subsets_ = nullptr;
  wxTextCtrl* comment_ = nullptr;
};
