// Drives the picture file reader from arbitrary bytes: the table of records, every picture
// decoded, and each written again in the coder's choice, which must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ByteCursor.h"
#include "poselib/PoseImage.h"
#include "poselib/PoseImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPoseImageFile table;
  table.scan({data, size});
  table.checkUse({0, 1, 2});
  for (const TPictureRecordInfo& e : table.entries()) {
    TByteCursor in(data, size);
    TPoseImage image;
    TPictureRecordInfo info;
    if (!in.seek(e.offset) || !readPictureRecord(in, &image, info)) __builtin_trap();
    std::vector<uint8_t> again;
    if (!appendPictureRecord(again, image, e.id)) __builtin_trap();
    TByteCursor back(again);
    TPoseImage copy;
    if (!readPictureRecord(back, &copy, info) || copy.pixels != image.pixels) __builtin_trap();
    (void)image.sample(0.5f, 0.25f);
  }
  const std::vector<uint8_t> kept = table.usedRecords({data, size}, {0, 1, 2});
  TPoseImageFile keptTable;
  keptTable.scan(kept);
  if (keptTable.recordBytes() != kept.size()) __builtin_trap();
  return 0;
}
