// The prompts answered by the program's real dialogs and message boxes.
#pragma once

#include <functional>

#include "platform/Prompts.h"

class wxWindow;

class CWindowPrompts : public platform::TPrompts {
 public:
  explicit CWindowPrompts(wxWindow* parent) : parent_(parent) {}

  // The subset definition flow that the "Add" buttons of "Add Key Frame" and "Access Pose
  // Library" run; the new subset's name, or "".
  std::function<std::string()> defineSubset;

  void message(const std::string& text, const std::string& caption) override;
  TAnswer question(const std::string& text, const std::string& caption, bool withCancel) override;
  bool confirm(const std::string& text, const std::string& caption) override;
  std::optional<std::string> openFile(const platform::TFileChoice& choice) override;
  std::optional<std::string> saveFile(const platform::TFileChoice& choice) override;
  std::optional<std::string> inputName(const std::string& initial, const std::string& caption,
                                       bool noCancel) override;
  std::optional<int> inputValue(int minimum, int maximum, const std::string& prompt) override;
  std::optional<platform::TNewKeyFrameAnswer> newKeyFrame(const std::vector<std::string>& poses,
                                                          bool bounce) override;
  std::optional<platform::TAddKeyFrameAnswer> addKeyFrame(const std::vector<std::string>& poses,
                                                          const std::vector<std::string>& subsets,
                                                          int minimum, int maximum) override;
  std::optional<platform::TSelectPoseAnswer> selectPose(
      const platform::TSelectPoseRequest& request) override;
  std::optional<platform::TSubsetAnswer> selectSubset(
      const std::vector<std::string>& rows) override;

 private:
  wxWindow* parent_;
};
