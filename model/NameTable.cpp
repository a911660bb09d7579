#include "model/NameTable.h"

#include <cstring>
#include <new>

namespace {
constexpr const char* kTooLong = "too long";
constexpr const char* kUnknown = "unknown";
}  // namespace

namespace {
// Names are short: eight bytes at a time, then the rest (a plain memcpy of a bounded size
// becomes a slow string instruction).
void copyText(char* to, std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) std::memcpy(to + i, text.data() + i, 8);
  for (; i < text.size(); ++i) to[i] = text[i];
}
}  // namespace

TNameTable::TNameTable(int retentionLimit) : retention_(retentionLimit) {}

int TNameTable::add(std::string_view nameIn) {
  const std::string_view name =
      nameIn.size() > kMaxNameLength ? std::string_view(kTooLong) : nameIn;
  // A record is the two length bytes, the text and its terminator; records never cross blocks.
  const int recordBytes = static_cast<int>(name.size()) + 3;
  try {
    if (blocks_.empty() || blocks_.back().used + recordBytes > kBlockBytes) {
      Block block;
      block.first = count_;
      block.bytes = std::make_unique_for_overwrite<char[]>(kBlockBytes);
      blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* record = block.bytes.get() + block.used;
    record[0] = static_cast<char>((recordBytes >> 8) & 0xFF);
    record[1] = static_cast<char>(recordBytes & 0xFF);
    copyText(record + 2, name);
    record[2 + name.size()] = 0;
    const char* text = record + 2;

    texts_.push_back(text);
    block.used += recordBytes;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int index = count_++;
  if (blocks_.size() >= 2 && count_ - blocks_[1].first >= retention_) dropFirstBlock();
  return index;
}

namespace {
std::string_view recordText(const char* text) {
  // The record's own length, not the text up to a NUL: a name may hold one.
  const size_t length =
      ((static_cast<unsigned char>(text[-2]) << 8) | static_cast<unsigned char>(text[-1])) - 3u;
  return std::string_view(text, length);
}
}  // namespace

void TNameTable::catchUp() const {
  // The links of the names added since the last lookup, none yet.
  nextSame_.resize(static_cast<size_t>(count_ - oldest_), -1);
  for (int i = indexed_ < oldest_ ? oldest_ : indexed_; i < count_; ++i) {
    const auto [it, inserted] =
        index_.try_emplace(recordText(texts_[static_cast<size_t>(i - oldest_)]), Chain{i, i});
    if (!inserted) {
      nextSame_[static_cast<size_t>(it->second.last - oldest_)] = i;
      it->second.last = i;
    }
  }
  indexed_ = count_;
}

void TNameTable::dropFirstBlock() {
  catchUp();
  const int end = blocks_[1].first;
  for (int i = oldest_; i < end; ++i) {
    const std::string_view text = recordText(texts_.front());
    const int next = nextSame_.front();
    auto it = index_.find(text);
    // The dropped index is the oldest held, so it heads its name's chain.
    if (it != index_.end() && it->second.first == i) {
      const Chain rest{next, it->second.last};
      index_.erase(it);
      if (next >= 0) {
        index_.emplace(std::string_view(texts_[static_cast<size_t>(next - i)], text.size()), rest);
      }
    }
    texts_.pop_front();
    nextSame_.pop_front();
  }
  oldest_ = end;
  blocks_.pop_front();
}

const char* TNameTable::name(int index) const {
  if (index < oldest_ || index >= count_) return nullptr;
  return texts_[static_cast<size_t>(index - oldest_)];
}

const char* TNameTable::nameOrUnknown(int index) const {
  const char* n = name(index);
  return n ? n : kUnknown;
}

int TNameTable::find(std::string_view name) const {
  if (indexed_ != count_) catchUp();
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second.first;
}

int TNameTable::find(std::string_view name, bool addIfMissing) {
  const int found = static_cast<const TNameTable&>(*this).find(name);
  if (found >= 0 || !addIfMissing) return found;
  return add(name);
}

void TNameTable::clear() {
  index_.clear();
  indexed_ = 0;
  texts_.clear();
  nextSame_.clear();
  blocks_.clear();
  count_ = 0;
  oldest_ = 0;
}
