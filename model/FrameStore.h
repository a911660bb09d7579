// The frames of an animation, in blocks of 32 poses.
//
// Released blocks go to one free list shared by all stores and are taken from it before new
// blocks are allocated. A block's poses are constructed once, when the block is first
// allocated, and keep their contents when the block is reused: whoever adds frames sets them.
#pragma once

#include "model/Pose.h"

class TFrameStore {
 public:
  static constexpr int kBlockPoses = 32;

  TFrameStore() = default;
  TFrameStore(const TFrameStore&) = delete;
  TFrameStore& operator=(const TFrameStore&) = delete;
  ~TFrameStore() { clear(); }

  int frameCount() const { return blocks_ == 0 ? 0 : kBlockPoses * (blocks_ - 1) + usedInLast_; }
  // nullptr outside 0..frameCount() - 1.
  TPose* frame(int n);
  const TPose* frame(int n) const { return const_cast<TFrameStore*>(this)->frame(n); }

  // Adds n frames at the end; false when memory cannot be had (the frames added before
  // that stay).
  bool addFrames(int n);
  // Drops n frames from the end (all of them when n is larger).
  void dropFrames(int n);
  // Every block goes back to the shared free list.
  void clear();

 private:
  struct Block;
  // Blocks given up by any store. It lives for the whole run and is never destroyed, so a
  // store with static storage may release blocks at any time. The program runs on one
  // thread.
  static Block*& freeList();
  static Block* takeBlock();
  static void releaseBlock(Block* block);

  Block* first_ = nullptr;
  Block* last_ = nullptr;
  int blocks_ = 0;
  int usedInLast_ = kBlockPoses;
  // The block last looked up and the number of its first frame.
  Block* cache_ = nullptr;
  int cacheFirst_ = 0;
};
