// The undo list: a ring of records with a shared ring of data words. When either runs out,
// the oldest records are dropped.
//
// A record is (kind, data, word count): for a record with words, data is the position of its
// first word in the pool and the count how many it holds; otherwise data is a value the
// caller gives and the count is -1. Word positions only grow (they are taken modulo the pool
// size when the words are read or written) until the oldest word passes the end of the pool,
// when every position is brought back by the pool size.
//
// How a record is written, restored and listed is left to the derived class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/IntStream.h"

class TAnimation;
struct TVector3;
struct TQuaternion;

// What a record is made of or restored into.
struct TUndoEntry {
  int kind = -1;
  int data = 0;  // the caller's value of a record without words; the data position on Pop
  TAnimation* animation = nullptr;
  // A figure's place: where it stands and how it is turned.
  TVector3* position = nullptr;
  TQuaternion* orientation = nullptr;
  int words = -1;  // how many words the popped record holds
};

class CUndoObject {
 public:
  static constexpr int kMinRecords = 64;
  static constexpr int kMinWords = 10000;

  struct TRecord {
    int32_t kind = 0;
    int32_t data = 0;
    int32_t words = -1;
  };

  // A ring of `records` records and `words` data words (storage for at least 64 and 10000).
  CUndoObject(int records, int words);
  virtual ~CUndoObject() = default;
  CUndoObject(const CUndoObject&) = delete;
  CUndoObject& operator=(const CUndoObject&) = delete;

  virtual void Record(const TUndoEntry& entry) = 0;
  virtual void Restore(const TUndoEntry& entry) = 0;
  virtual void Dump(FILE* file) = 0;

  void Clear();
  // Drops the oldest record and gives its words back.
  void DropOldest();
  // Drops the oldest records until n more words fit; false when they never can.
  bool MakeRoom(int n);
  // Takes the newest record off the list: its kind and data (kind -1 when the list is empty).
  // Its words are given back to the pool but stay readable until the next record.
  TUndoEntry Pop();

  bool empty() const { return oldest_ == next_; }
  int size() const { return next_ - oldest_; }
  // The records from oldest to newest.
  const TRecord& recordAt(int i) const { return records_[static_cast<size_t>(slot(oldest_ + i))]; }
  int positionAt(int i) const { return slot(oldest_ + i); }
  int capacity() const { return capacity_; }
  int poolSize() const { return poolSize_; }
  int poolUsed() const { return poolEnd_ - poolStart_; }

 protected:
  // Steps 2 to 4 of recording: room for the record and n words; the data position of the
  // words (or -1 when n is 0, or when the words can never fit: the list is then emptied).
  int push(int kind, int data, int n);
  // The word stream on the pool at a data position.
  TIntStream& streamAt(int position);
  // Word i of the pool ring, as stored.
  int32_t word(int position) const { return pool_[static_cast<size_t>(position % poolSize_)]; }

 private:
  int slot(int position) const { return position % capacity_; }

  std::vector<TRecord> records_;
  std::vector<int32_t> pool_;
  TIntStream stream_;
  int capacity_;
  int poolSize_;
  int oldest_ = 0;
  int next_ = 0;
  int poolStart_ = 0;
  int poolEnd_ = 0;
};
