// A growable array of 32-bit values. Growth keeps the allocation on clear.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

class TValueArray {
 public:
  // Room for n more values: grows to the length + step + n + 32 entries when needed.
  bool reserve(int n) {
    if (n < 0) return false;
    const size_t need = values_.size() + static_cast<size_t>(n);
    if (need <= values_.capacity()) return true;
    try {
      values_.reserve(values_.size() + static_cast<size_t>(step_) + static_cast<size_t>(n) + 32);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  bool push(int32_t value) {
    if (!reserve(1)) return false;
    values_.push_back(value);
    return true;
  }
  bool clear() {
    values_.clear();
    return true;
  }
  int size() const { return static_cast<int>(values_.size()); }
  int capacity() const { return static_cast<int>(values_.capacity()); }
  int32_t& operator[](int i) { return values_[static_cast<size_t>(i)]; }
  int32_t operator[](int i) const { return values_[static_cast<size_t>(i)]; }
  const int32_t* data() const { return values_.data(); }
  void setStep(int step) { step_ = step < 0 ? 0 : step; }

 private:
  std::vector<int32_t> values_;
  int step_ = 0;
};
