// A list of strings of any length, each replaceable in place (the pose comments of a pose
// library). Control characters in a stored string become blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TTextList {
 public:
  // Replaces the string at index when it is valid, else appends; returns the index used
  // (-1 when memory cannot be had).
  int store(std::string_view text, int index);
  // The string, or an empty one for an invalid index.
  const std::string& get(int index) const;
  int count() const { return static_cast<int>(strings_.size()); }
  void clear() { strings_.clear(); }

 private:
  std::vector<std::string> strings_;
};
