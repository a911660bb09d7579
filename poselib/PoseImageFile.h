// The table of a library's picture file: for every record, in file order, its id and where it
// lies; and whether the file holds a picture that no pose uses. The table always describes
// the file as it is on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "poselib/PoseImage.h"

class TPoseImageFile {
 public:
  void clear();
  // Every valid record of the file's bytes in order, up to the first that is not a picture
  // (or the end of the file).
  void scan(std::span<const uint8_t> bytes);
  // Sets the unused flag when a record's id belongs to no pose, or is not the first record
  // of its id (the one poses find), or when bytes that are no picture follow the records.
  void checkUse(const std::unordered_set<int32_t>& idsInUse);
  // The records that poses use (the first of each id in idsInUse), as the bytes of a new
  // picture file. Records are taken from bytes, the file the table was made from.
  std::vector<uint8_t> usedRecords(std::span<const uint8_t> bytes,
                                   const std::unordered_set<int32_t>& idsInUse) const;
  // Adds a record appended at the end of the file.
  void add(const TPictureRecordInfo& record);

  // The first entry of the id, or -1.
  int find(int32_t id) const;
  const std::vector<TPictureRecordInfo>& entries() const { return entries_; }
  // The size of the file the table describes, and the bytes its records cover.
  size_t fileBytes() const { return fileBytes_; }
  size_t recordBytes() const { return recordBytes_; }

  bool unused = false;

 private:
  std::vector<TPictureRecordInfo> entries_;
  size_t fileBytes_ = 0;
  size_t recordBytes_ = 0;
};
