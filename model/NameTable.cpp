#include "model/NameTable.h"

#include <new>

namespace {
constexpr const char* kTooLong = "too long";
constexpr const char* kUnknown = "unknown";
}  // namespace

TNameTable::TNameTable(int retentionLimit) : retention_(retentionLimit) {}

int TNameTable::add(std::string_view nameIn) {
  const std::string_view name =
      nameIn.size() > kMaxNameLength ? std::string_view(kTooLong) : nameIn;
  // A record is the two length bytes, the text and its terminator; records never cross blocks.
  const int recordBytes = static_cast<int>(name.size()) + 3;
  try {
    if (blocks_.empty() || blocks_.back().used + recordBytes > kBlockBytes) {
      blocks_.push_back(Block{count_, 0});
    }
    names_.emplace_back(name);
    auto it = index_.find(name);
    if (it == index_.end()) it = index_.emplace(std::string(name), std::deque<int>()).first;
    it->second.push_back(count_);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  blocks_.back().used += recordBytes;
  const int index = count_++;
  if (blocks_.size() >= 2 && count_ - blocks_[1].first >= retention_) dropFirstBlock();
  return index;
}

void TNameTable::dropFirstBlock() {
  const int end = blocks_[1].first;
  for (int i = oldest_; i < end; ++i) {
    auto it = index_.find(names_.front());
    if (it != index_.end()) {
      it->second.pop_front();
      if (it->second.empty()) index_.erase(it);
    }
    names_.pop_front();
  }
  oldest_ = end;
  blocks_.pop_front();
}

const char* TNameTable::name(int index) const {
  if (index < oldest_ || index >= count_) return nullptr;
  return names_[static_cast<size_t>(index - oldest_)].c_str();
}

const char* TNameTable::nameOrUnknown(int index) const {
  const char* n = name(index);
  return n ? n : kUnknown;
}

int TNameTable::find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second.front();
}

int TNameTable::find(std::string_view name, bool addIfMissing) {
  const int found = static_cast<const TNameTable&>(*this).find(name);
  if (found >= 0 || !addIfMissing) return found;
  return add(name);
}

void TNameTable::clear() {
  names_.clear();
  blocks_.clear();
  index_.clear();
  count_ = 0;
  oldest_ = 0;
}
