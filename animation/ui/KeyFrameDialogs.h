// The KeyFrame menu's dialogs: "Input value" (CIntValue), "New Key Frame" (CNewKeyFrame) and
// "Add Key Frame" (CAddKeyFrame). Each checks its numbers as the user leaves the box and
// again at OK.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/KeyframeCommands.h"

class wxTextCtrl;
class wxChoice;
class wxCheckBox;
class wxButton;

class CIntValue : public wxDialog {
 public:
  CIntValue(wxWindow* parent, int minimum, int maximum, const std::string& prompt);
  int value() const;

 private:
  bool check();
  TValueRange range_;
  wxTextCtrl* edit_ = nullptr;
};

class CNewKeyFrame : public wxDialog {
 public:
  CNewKeyFrame(wxWindow* parent, const std::vector<std::string>& poses, bool bounce);
  platform::TNewKeyFrameAnswer answer() const;

 private:
  bool check();
  bool bounce_;
  wxTextCtrl* length_ = nullptr;
  wxChoice* start_ = nullptr;
  wxChoice* finish_ = nullptr;
};

class CAddKeyFrame : public wxDialog {
 public:
  // defineSubset runs the subset definition flow and gives the new subset's name ("" none).
  CAddKeyFrame(wxWindow* parent, const std::vector<std::string>& poses,
               const std::vector<std::string>& subsets, int minimum, int maximum,
               std::function<std::string()> defineSubset);
  platform::TAddKeyFrameAnswer answer() const;

 private:
  bool check();
  void ShowEnabled();
  TValueRange range_;
  std::function<std::string()> defineSubset_;
  wxTextCtrl* time_ = nullptr;
  wxCheckBox* usePose_ = nullptr;
  wxChoice* poses_ = nullptr;
  wxChoice* subsets_ = nullptr;
  wxButton* add_ = nullptr;
};

// A choice list filled with the texts, the first selected.
wxChoice* textChoice(wxWindow* parent, int id, const std::string& name,
                     const std::vector<std::string>& texts);
// The number in the box (atoi's reading: 0 when it holds none).
int numberIn(const wxTextCtrl* box);
