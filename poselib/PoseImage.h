// Pose pictures: the small thumbnail kept for a pose, and its record in a picture file.
//
// A picture is at most 16384 pixels of 16-bit 5-6-5 colour (red in the top 5 bits, blue in
// the bottom 5), row by row. Its record, little-endian:
//
//   tag     16 bits   64 raw pixels, 65 runs by rows, 66 runs by columns
//   size    32 bits   6 + 8 + 2 x width x height (raw), 6 + the run bytes (coded); not read
//   width   16 bits
//   height  16 bits
//   id      32 bits   the picture id poses refer to
//   pixels            raw: width x height pixels; coded: runs over the pixels taken row by
//                     row (65) or column by column (66)
//
// A run is a control byte b: b < 128 is followed by one pixel that repeats b + 1 times;
// b >= 128 by b - 127 pixels taken as they are. A record that would hold more pixels than a
// picture can, or whose runs overrun its pixels or the bytes there are, is not a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TByteCursor;

enum TPictureCoding : uint16_t {
  kPictureRaw = 64,
  kPictureRows = 65,
  kPictureColumns = 66,
};

class TPoseImage {
 public:
  static constexpr int kMaxSide = 128;
  static constexpr int kMaxPixels = kMaxSide * kMaxSide;
  // The colour the picture gives for points outside it: red 236, green 233, blue 216.
  static constexpr uint32_t kBackground = 236u + 256u * 233u + 65536u * 216u;

  // Makes the picture width x height (1..16384 pixels), all black and not yet valid. False
  // for any other size (the picture is then empty).
  bool setSize(int width, int height);
  // Colours are red + 256 x green + 65536 x blue; stored as the top 5, 6 and 5 bits.
  void setPixel(int column, int row, uint32_t colour);
  uint16_t pixel(int column, int row) const;
  // The colour of a 5-6-5 pixel with the low bits of each channel zero.
  static uint32_t colourOf(uint16_t pixel);
  static uint16_t pixelOf(uint32_t colour);
  // The colour at u, v (0..1) of the picture centred in a square whose side is its longer
  // side; outside the picture the background colour.
  uint32_t sample(float u, float v) const;

  int width = 0;
  int height = 0;
  int32_t id = 0;
  bool valid = false;
  // The longest side a capture fills the picture to.
  int maxSide = kMaxSide;
  std::vector<uint16_t> pixels;  // row j, column i at j x width + i
};

// What a record's header says, and where it lies.
struct TPictureRecordInfo {
  uint16_t tag = 0;
  int width = 0;
  int height = 0;
  int32_t id = 0;
  size_t offset = 0;  // of the tag
  size_t bytes = 0;   // the whole record
};

// Reads the record at the cursor into image (or only walks it when image is nullptr). On
// success the cursor is after the record and the picture is valid; otherwise the cursor is
// where it was.
bool readPictureRecord(TByteCursor& in, TPoseImage* image, TPictureRecordInfo& info);

// The runs of the picture's pixels taken row by row, or column by column.
std::vector<uint8_t> encodePictureRuns(const TPoseImage& image, bool byColumns);

// Appends the picture's record with the id, in the smallest of the three codings (columns
// when strictly smaller than both others, else rows when strictly smaller than both others,
// else raw). False (nothing appended) for a picture of no pixels.
bool appendPictureRecord(std::vector<uint8_t>& out, const TPoseImage& image, int32_t id);
