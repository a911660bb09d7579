// The append-only table of names: bone and skeleton names, file names in archives and
// folders, skill, pose and subset names, search paths.
//
// Each add gives out the next index. Names are stored in blocks of 2048 bytes of records
// (a record is the name, its terminator and a two-byte length); once the names from the
// start of the second block onwards reach the retention limit, the first block is dropped
// and its indexes no longer resolve. Lookups by string are exact and case-sensitive and find
// the oldest matching name still held.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

class TNameTable {
 public:
  static constexpr int kBlockBytes = 2048;
  static constexpr size_t kMaxNameLength = 1022;

  explicit TNameTable(int retentionLimit = 32767);

  // Adds a name and returns its index; a name longer than 1022 characters is stored as
  // "too long". Returns -1 when memory cannot be had.
  int add(std::string_view name);
  // The name, or nullptr for an index out of range or no longer held.
  const char* name(int index) const;
  // As name, but "unknown" in place of nullptr.
  const char* nameOrUnknown(int index) const;
  // The index of the oldest held name equal to the string; when there is none, a new index
  // with addIfMissing, else -1.
  int find(std::string_view name, bool addIfMissing);
  int find(std::string_view name) const;
  void clear();

  // The number of indexes given out so far (the next index).
  int count() const { return count_; }
  // The oldest index still held.
  int oldest() const { return oldest_; }

 private:
  struct Block {
    int first = 0;
    int used = 0;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  void dropFirstBlock();

  int retention_;
  int count_ = 0;
  int oldest_ = 0;
  std::deque<std::string> names_;  // names_[i] holds index oldest_ + i
  std::deque<Block> blocks_;
  // Every held index of each name, oldest first.
  std::unordered_map<std::string, std::deque<int>, Hash, std::equal_to<>> index_;
};
