/*
 * Keeps a table of where each picture record lies in a file's bytes, without keeping the pixels.
 * scan builds it, add extends it after an append, and checkUse and usedRecords compare it with the
 * ids of the poses.
 */
#include "poselib/PoseImageFile.h"

#include "model/ByteCursor.h"

void TPoseImageFile::clear() {
  entries_.clear();
  fileBytes_ = recordBytes_ = 0;
  unused = false;
}

void TPoseImageFile::scan(std::span<const uint8_t> bytes) {
  clear();
  TByteCursor in(bytes);
  TPictureRecordInfo info;
  while (!in.atEnd() && readPictureRecord(in, nullptr, info)) entries_.push_back(info);
  fileBytes_ = bytes.size();
  // A failed read puts the cursor back, so this is the end of the last good record.
  recordBytes_ = in.position();
}

int TPoseImageFile::find(int32_t id) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void TPoseImageFile::checkUse(const std::unordered_set<int32_t>& idsInUse) {
  unused = recordBytes_ != fileBytes_;
  std::unordered_set<int32_t> seen;
  for (const TPictureRecordInfo& e : entries_) {
    // insert reports false for an id seen before, which marks a repeated record as unused.
    if (!idsInUse.count(e.id) || !seen.insert(e.id).second) unused = true;
  }
}

std::vector<uint8_t> TPoseImageFile::usedRecords(
    std::span<const uint8_t> bytes, const std::unordered_set<int32_t>& idsInUse) const {
  std::vector<uint8_t> out;
  std::unordered_set<int32_t> seen;
  for (const TPictureRecordInfo& e : entries_) {
    if (!idsInUse.count(e.id) || seen.count(e.id)) continue;
    // The file may have changed since the table was made: take only what still reads as
    // this picture.
    TByteCursor in(bytes);
    TPictureRecordInfo now;
    if (!in.seek(e.offset) || !readPictureRecord(in, nullptr, now) || now.id != e.id) continue;
    // Noted only once a record has been read, so a later record of the same id can replace a first
    // one that no longer reads.
    seen.insert(e.id);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(e.offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(e.offset + now.bytes));
  }
  return out;
}

void TPoseImageFile::add(const TPictureRecordInfo& record) {
  entries_.push_back(record);
  fileBytes_ = recordBytes_ = record.offset + record.bytes;
}
