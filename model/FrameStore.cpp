/*
 * Keeps animation frames in a linked chain of pose blocks that grows and shrinks at its end.
 * Blocks come from takeBlock and go back through releaseBlock; a block's next link serves either
 * its store's chain or the free list, so it must be read before the block is released.
 */
#include "model/FrameStore.h"

#include <new>

struct TFrameStore::Block {
  TPose poses[kBlockPoses];
  Block* next = nullptr;
};

TFrameStore::Block*& TFrameStore::freeList() {
  static Block* head = nullptr;
  return head;
}

TFrameStore::Block* TFrameStore::takeBlock() {
  Block*& head = freeList();
  if (head) {
    Block* block = head;
    head = block->next;
    block->next = nullptr;
    return block;
  }
  return new (std::nothrow) Block;
}

void TFrameStore::releaseBlock(Block* block) {
  Block*& head = freeList();
  block->next = head;
  head = block;
}

TPose* TFrameStore::frame(int n) {
  if (n < 0 || n >= frameCount()) return nullptr;
  Block* block = first_;
  int blockFirst = 0;
  // Links only lead forward, so the cached block helps for frames at or after its first; earlier
  // ones are sought from the start.
  if (cache_ && n >= cacheFirst_) {
    block = cache_;
    blockFirst = cacheFirst_;
  }
  while (n >= blockFirst + kBlockPoses) {
    block = block->next;
    blockFirst += kBlockPoses;
  }
  cache_ = block;
  cacheFirst_ = blockFirst;
  return &block->poses[n - blockFirst];
}

bool TFrameStore::addFrames(int n) {
  while (n > 0) {
    if (blocks_ == 0 || usedInLast_ == kBlockPoses) {
      Block* block = takeBlock();
      if (!block) return false;
      if (last_) {
        last_->next = block;
      } else {
        first_ = block;
      }
      last_ = block;
      ++blocks_;
      usedInLast_ = 0;
    }
    const int take = n < kBlockPoses - usedInLast_ ? n : kBlockPoses - usedInLast_;
    usedInLast_ += take;
    n -= take;
  }
  return true;
}

void TFrameStore::dropFrames(int n) {
  const int keep = n >= frameCount() ? 0 : frameCount() - n;
  if (keep == 0) {
    clear();
    return;
  }
  // Rounds up to whole blocks. Dropping 10 of 70 frames keeps 60, which need 2 blocks with 28
  // frames used in the last.
  const int keepBlocks = (keep + kBlockPoses - 1) / kBlockPoses;
  Block* newLast = first_;
  for (int b = 1; b < keepBlocks; ++b) newLast = newLast->next;
  Block* drop = newLast->next;
  while (drop) {
    Block* next = drop->next;
    releaseBlock(drop);
    drop = next;
  }
  newLast->next = nullptr;
  last_ = newLast;
  blocks_ = keepBlocks;
  usedInLast_ = keep - kBlockPoses * (keepBlocks - 1);
  // The cached block has just been released if it lay past the kept ones, so it must be forgotten.
  if (cacheFirst_ >= kBlockPoses * keepBlocks) {
    cache_ = nullptr;
    cacheFirst_ = 0;
  }
}

void TFrameStore::clear() {
  Block* block = first_;
  while (block) {
    Block* next = block->next;
    releaseBlock(block);
    block = next;
  }
  first_ = last_ = cache_ = nullptr;
  blocks_ = 0;
  usedInLast_ = kBlockPoses;
  cacheFirst_ = 0;
}
