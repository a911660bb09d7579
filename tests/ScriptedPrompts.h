// Prompts answered from a script, for commands tested without a window: every question is
// recorded (caption, text) and answered by the next answer queued for its kind.
#pragma once

#include <deque>
#include <optional>
#include <string>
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
  // What the last list dialogs offered.
  std::vector<std::string> offeredPoses, offeredSubsets;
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
  std::optional<platform::TSelectPoseAnswer> selectPose(const std::vector<std::string>& p,
                                                        const std::vector<std::string>&,
                                                        const std::vector<std::string>& s,
                                                        bool) override {
    asked.push_back({"selectPose", "", ""});
    offeredPoses = p;
    offeredSubsets = s;
    return next(poses, std::optional<platform::TSelectPoseAnswer>());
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
  template <class T>
  static T next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};
