// The append-only table of names: bone and skeleton names, file names in archives and
// folders, skill, pose and subset names, search paths.
//
// Each add gives out the next index. Names are stored in blocks of 2048 bytes of records
// (a record is a two-byte length, the name and its terminator, and never crosses a block);
// once the names from the start of the second block onwards reach the retention limit, the
// first block is dropped and its indexes no longer resolve. Lookups by string are exact and
// case-sensitive and find the oldest matching name still held. The lookup index is brought up
// to date by the first lookup after adds, so a table that is only added to and read by index
// (the catalogue's file and archive names) never hashes its names.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TNameTable {
 public:
  static constexpr int kBlockBytes = 2048;
  static constexpr size_t kMaxNameLength = 1022;

  explicit TNameTable(int retentionLimit = 32767);
  TNameTable(const TNameTable&) = delete;
  TNameTable& operator=(const TNameTable&) = delete;
  TNameTable(TNameTable&&) noexcept = default;
  TNameTable& operator=(TNameTable&&) noexcept = default;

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
    std::unique_ptr<char[]> bytes;
  };
  // The held indexes of one name: the oldest, the newest, and a link from each to the next.
  struct Chain {
    int first;
    int last;
  };
  void dropFirstBlock();
  // Indexes the names added since the last lookup.
  void catchUp() const;

  int retention_;
  int count_ = 0;
  int oldest_ = 0;
  std::deque<Block> blocks_;
  // For each held index (from oldest_): where its text starts, and, up to indexed_, the next
  // index of the same name (-1 for none).
  std::deque<const char*> texts_;
  mutable std::deque<int> nextSame_;
  // Keys view the text of the oldest held index of each name; the indexes below indexed_
  // are in it.
  mutable std::unordered_map<std::string_view, Chain> index_;
  mutable int indexed_ = 0;
};
