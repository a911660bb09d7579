// Prompts answered from a script, for commands tested without a window: every question is
// recorded (caption, text) and answered by the next answer queued for its kind.
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Prompts.h"

class TScriptedPrompts : public platform::TPrompts {
 public:
  struct TAsked {
    std::string kind, text, caption;
  };
  std::vector<TAsked> asked;

  std::deque<TAnswer> questions;
  std::deque<bool> confirms;
  std::deque<std::optional<std::string>> files;
  std::deque<std::optional<std::string>> names;
  std::deque<std::optional<int>> values;
  std::deque<std::optional<platform::TNewKeyFrameAnswer>> newKeys;
  std::deque<std::optional<platform::TAddKeyFrameAnswer>> addKeys;
  std::deque<std::optional<platform::TSelectPoseAnswer>> poses;
  std::deque<std::optional<platform::TSubsetAnswer>> subsets;
  // Comment edits made in the next "Access Pose Library": the pose's place and the text.
  std::vector<std::pair<int, std::string>> commentEdits;
  // What the last list dialogs offered, and the places "Access Pose Library" opened at.
  std::vector<std::string> offeredPoses, offeredSubsets;
  std::pair<int, int> openedAt{-1, -1};
  int lastMinimum = 0, lastMaximum = 0;

  void message(const std::string& text, const std::string& caption) override {
    asked.push_back({"message", text, caption});
  }
  TAnswer question(const std::string& text, const std::string& caption, bool) override {
    asked.push_back({"question", text, caption});
    return next(questions, kNo);
  }
  bool confirm(const std::string& text, const std::string& caption) override {
    asked.push_back({"confirm", text, caption});
    return next(confirms, false);
  }
  std::optional<std::string> openFile(const platform::TFileChoice& choice) override {
    asked.push_back({"open", choice.filter, ""});
    return next(files, std::optional<std::string>());
  }
  std::optional<std::string> saveFile(const platform::TFileChoice& choice) override {
    asked.push_back({"save", choice.filter, ""});
    return next(files, std::optional<std::string>());
  }
  std::optional<std::string> inputName(const std::string& initial, const std::string& caption,
                                       bool) override {
    asked.push_back({"name", initial, caption});
    return next(names, std::optional<std::string>());
  }
  std::optional<int> inputValue(int minimum, int maximum, const std::string& prompt) override {
    asked.push_back({"value", prompt, ""});
    lastMinimum = minimum;
    lastMaximum = maximum;
    return next(values, std::optional<int>());
  }
  std::optional<platform::TNewKeyFrameAnswer> newKeyFrame(const std::vector<std::string>& p,
                                                          bool) override {
    asked.push_back({"newKey", "", ""});
    offeredPoses = p;
    return next(newKeys, std::optional<platform::TNewKeyFrameAnswer>());
  }
  std::optional<platform::TAddKeyFrameAnswer> addKeyFrame(const std::vector<std::string>& p,
                                                          const std::vector<std::string>& s,
                                                          int minimum, int maximum) override {
    asked.push_back({"addKey", "", ""});
    offeredPoses = p;
    offeredSubsets = s;
    lastMinimum = minimum;
    lastMaximum = maximum;
    return next(addKeys, std::optional<platform::TAddKeyFrameAnswer>());
  }
  std::optional<platform::TSelectPoseAnswer> selectPose(
      const platform::TSelectPoseRequest& request) override {
    asked.push_back({"selectPose", "", ""});
    offeredPoses = request.poses;
    offeredSubsets = request.subsets;
    openedAt = {request.pose, request.subset};
    // The comments the user edits while the dialog is open, then the answer.
    for (const auto& [place, text] : commentEdits) request.commentChanged(place, text);
    commentEdits.clear();
    auto answer = next(poses, std::optional<platform::TSelectPoseAnswer>());
    if (answer) {
      // The places of the names chosen, as the dialog's lists give them: a new name after the
      // list, no name the place the list opened at.
      if (answer->posePlace < 0)
        answer->posePlace = placeOf(request.poses, answer->pose, request.pose);
      if (answer->subsetPlace < 0)
        answer->subsetPlace = placeOf(request.subsets, answer->subset, request.subset);
    }
    return answer;
  }
  std::optional<platform::TSubsetAnswer> selectSubset(const std::vector<std::string>&) override {
    asked.push_back({"subset", "", ""});
    return next(subsets, std::optional<platform::TSubsetAnswer>());
  }

  // The captions of everything asked, in order.
  std::vector<std::string> captions() const {
    std::vector<std::string> c;
    for (const TAsked& a : asked) c.push_back(a.caption);
    return c;
  }

 private:
  static int placeOf(const std::vector<std::string>& list, const std::string& name, int opened) {
    if (list.empty()) return -1;
    if (name.empty()) return std::clamp(opened, 0, static_cast<int>(list.size()) - 1);
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == name) return static_cast<int>(i);
    }
    return static_cast<int>(list.size());
  }
  template <class T>
  static T next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};
