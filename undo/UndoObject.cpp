/*
 * Keeps records and their words in two rings addressed by growing positions, reduced by modulo on
 * access. Recording adds at the newest end, Pop takes from there, and space is freed by dropping
 * from the oldest end, so the words in use stay contiguous.
 */
#include "undo/UndoObject.h"

#include <algorithm>

// Storage has a minimum, but the limits follow the request: 10 records get 64 slots and a capacity
// of 10.
CUndoObject::CUndoObject(int records, int words)
    : records_(static_cast<size_t>(std::max(records, kMinRecords))),
      pool_(static_cast<size_t>(std::max(words, kMinWords))),
      capacity_(std::clamp(records, 1, static_cast<int>(records_.size()))),
      poolSize_(std::clamp(words, 1, static_cast<int>(pool_.size()))) {}

void CUndoObject::Clear() {
  oldest_ = next_ = 0;
  poolStart_ = poolEnd_ = 0;
}

void CUndoObject::DropOldest() {
  if (empty()) return;
  const TRecord& record = records_[static_cast<size_t>(slot(oldest_))];
  if (record.words > 0) {
    poolStart_ += record.words;
    // With a pool of 100, a start of 90 and 20 words dropped, the start becomes 110, then 10; an
    // end of 130 becomes 30. Records without words keep their data, which is no position.
    if (poolStart_ >= poolSize_) {
      poolStart_ -= poolSize_;
      poolEnd_ -= poolSize_;
      for (int i = oldest_ + 1; i < next_; ++i) {
        TRecord& other = records_[static_cast<size_t>(slot(i))];
        if (other.words > 0) other.data -= poolSize_;
      }
    }
  }
  if (++oldest_ >= capacity_) {
    oldest_ -= capacity_;
    next_ -= capacity_;
  }
}

bool CUndoObject::MakeRoom(int n) {
  if (n > poolSize_) {
    while (!empty()) DropOldest();
    return false;
  }
  while ((poolEnd_ - poolStart_) + n > poolSize_) {
    if (empty()) return false;
    DropOldest();
  }
  return true;
}

TUndoEntry CUndoObject::Pop() {
  TUndoEntry entry;
  if (empty()) return entry;
  --next_;
  const TRecord& record = records_[static_cast<size_t>(slot(next_))];
  entry.kind = record.kind;
  entry.data = record.data;
  entry.words = record.words;
  if (record.words > 0) poolEnd_ -= record.words;
  return entry;
}

int CUndoObject::push(int kind, int data, int n) {
  if (size() >= capacity_) DropOldest();
  int position = -1;
  if (n > 0) {
    if (!MakeRoom(n)) {
      Clear();
      return -1;
    }
    if (empty()) poolStart_ = poolEnd_ = 0;
    // Read only after MakeRoom, since dropping records can shift poolEnd_ back.
    position = poolEnd_;
    poolEnd_ += n;
  }
  TRecord& record = records_[static_cast<size_t>(slot(next_))];
  record.kind = kind;
  record.data = n > 0 ? position : data;
  record.words = n > 0 ? n : -1;
  ++next_;
  return n > 0 ? position : -1;
}

TIntStream& CUndoObject::streamAt(int position) {
  stream_.attachRing(pool_.data(), position % poolSize_, poolSize_);
  return stream_;
}
