/*
 * Turns pose thumbnails into picture records and back. readPictureRecord checks the header and
 * hands coded pixels to decodeRuns; appendPictureRecord has encodePictureRuns code the picture in
 * both orders, then writes one of the results or the raw pixels. Reader and writer both take the
 * place of the k-th coded pixel from pixelAt, so they agree on the column order. Pixels are held
 * as 5-6-5 values; setPixel and sample convert colours through pixelOf and colourOf.
 */
#include "poselib/PoseImage.h"

#include <algorithm>

#include "model/ByteCursor.h"
#include "model/ByteWriter.h"

namespace {

// The limit of one control byte: 0..127 gives repeats of 1 to 128 pixels, 128..255 gives stretches
// of 1 to 128.
constexpr int kLongestRun = 128;
constexpr uint8_t kStretchBase = 127;       // a control byte b >= 128 is followed by b - 127 pixels
constexpr uint32_t kRecordHeaderBytes = 6;  // tag and size
constexpr uint32_t kPictureHeaderBytes = 8;  // width, height, id

// The pixel sequence in the coding's order: row by row, or column by column.
size_t pixelAt(const TPoseImage& image, int k, bool byColumns) {
  if (!byColumns) return static_cast<size_t>(k);
  // In a picture 4 wide and 3 high, k = 5 by columns is column 1, row 2, stored at 2 x 4 + 1 = 9.
  const int column = k / image.height;
  const int row = k % image.height;
  return static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(column);
}

// Walks the runs of count pixels, storing them into the picture when there is one. The runs
// are read straight from the cursor's bytes: a picture file holds thousands of them.
bool decodeRuns(TByteCursor& in, TPoseImage* image, int count, bool byColumns) {
  const uint8_t* p = in.data() + in.position();
  const uint8_t* const end = in.data() + in.size();
  auto pixel = [](const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); };
  for (int k = 0; k < count;) {
    if (p == end) return false;
    const uint8_t control = *p++;
    const bool repeat = control <= kStretchBase;
    // Control 2 repeats one pixel 3 times (2 bytes follow); control 130 takes 3 pixels as they are
    // (6 bytes follow).
    const int n = repeat ? control + 1 : control - kStretchBase;
    const ptrdiff_t bytes = repeat ? 2 : 2 * static_cast<ptrdiff_t>(n);
    // Tested before anything is stored: the run must fit both the pixels still to fill and the
    // bytes left, so neither the picture nor the input is overrun.
    if (n > count - k || end - p < bytes) return false;
    if (image) {
      for (int r = 0; r < n; ++r) {
        image->pixels[pixelAt(*image, k + r, byColumns)] = pixel(repeat ? p : p + 2 * r);
      }
    }
    p += bytes;
    k += n;
  }
  // The walk used its own pointer, so the cursor is moved here to just after the last run, where
  // the next record starts.
  return in.seek(static_cast<size_t>(p - in.data()));
}

}  // namespace

bool TPoseImage::setSize(int w, int h) {
  valid = false;
  // The product is taken in 64 bits, since two large ints could overflow before the comparison.
  // Only the area is limited, so 16384 x 1 is accepted.
  if (w < 1 || h < 1 || int64_t{w} * int64_t{h} > kMaxPixels) {
    width = height = 0;
    pixels.clear();
    return false;
  }
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return true;
}

uint16_t TPoseImage::pixelOf(uint32_t colour) {
  const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  // 236, 233, 216 become 29, 58, 27, and colourOf gives back 232, 232, 216.
  return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

uint32_t TPoseImage::colourOf(uint16_t pixel) {
  const uint32_t red = (pixel >> 11) << 3, green = ((pixel >> 5) & 0x3F) << 2,
                 blue = (pixel & 0x1F) << 3;
  return red + 256u * green + 65536u * blue;
}

void TPoseImage::setPixel(int column, int row, uint32_t colour) {
  if (column < 0 || row < 0 || column >= width || row >= height) return;
  pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] =
      pixelOf(colour);
}

uint16_t TPoseImage::pixel(int column, int row) const {
  if (column < 0 || row < 0 || column >= width || row >= height) return 0;
  return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) +
                static_cast<size_t>(column)];
}

uint32_t TPoseImage::sample(float u, float v) const {
  if (!valid || width < 1 || height < 1) return kBackground;
  const int d = std::max(width, height) - 1;
  // The second term is the margin that centres the shorter side. For a picture 64 wide and 128
  // high, d is 127 and the margin 32: u = 0.5 gives 31.5, column 31, while u = 0.25 gives -0.25,
  // which is background.
  const float x = u * static_cast<float>(d) - static_cast<float>(d + 1 - width) * 0.5f;
  const float y = v * static_cast<float>(d) - static_cast<float>(d + 1 - height) * 0.5f;
  // Tested before the conversion to int, which would turn -0.25 into column 0. Written as a
  // negation so that a NaN also gives the background.
  if (!(x >= 0 && y >= 0)) return kBackground;
  const int column = static_cast<int>(x), row = static_cast<int>(y);
  if (column >= width || row >= height) return kBackground;
  return colourOf(pixel(column, row));
}

bool readPictureRecord(TByteCursor& in, TPoseImage* image, TPictureRecordInfo& info) {
  const size_t start = in.position();
  uint16_t tag = 0, width = 0, height = 0;
  uint32_t size = 0;
  int32_t id = 0;
  if (!in.readU16(tag) || !in.readU32(size) || !in.readU16(width) || !in.readU16(height) ||
      !in.readI32(id)) {
    in.seek(start);
    return false;
  }
  const int64_t pixels = int64_t{width} * int64_t{height};
  bool ok = (tag == kPictureRaw || tag == kPictureRows || tag == kPictureColumns) && width > 0 &&
            height > 0 && pixels <= TPoseImage::kMaxPixels;
  const int count = static_cast<int>(ok ? pixels : 0);
  if (ok && image) ok = image->setSize(width, height);
  if (ok && tag == kPictureRaw) {
    // Room for the whole block is checked once here, so the reads in the loop don't check their
    // results.
    ok = in.fits(static_cast<uint64_t>(count), 2);
    for (int k = 0; ok && image && k < count; ++k) {
      uint16_t value = 0;
      in.readU16(value);
      image->pixels[static_cast<size_t>(k)] = value;
    }
    if (ok && !image) ok = in.skip(2 * static_cast<size_t>(count));
  } else if (ok) {
    ok = decodeRuns(in, image, count, tag == kPictureColumns);
  }
  if (!ok) {
    // A failure after the header leaves an empty, invalid picture rather than a half-filled one.
    if (image) image->setSize(0, 0);
    in.seek(start);
    return false;
  }
  info.tag = tag;
  info.width = width;
  info.height = height;
  info.id = id;
  info.offset = start;
  // The length comes from the bytes actually walked, not from the record's size field.
  info.bytes = in.position() - start;
  if (image) {
    image->id = id;
    image->valid = true;
  }
  return true;
}

std::vector<uint8_t> encodePictureRuns(const TPoseImage& image, bool byColumns) {
  std::vector<uint8_t> out;
  if (image.width < 1 || image.height < 1 ||
      int64_t{image.width} * image.height > TPoseImage::kMaxPixels)
    return out;
  const int count = image.width * image.height;
  if (image.pixels.size() < static_cast<size_t>(count)) return out;
  auto at = [&](int k) { return image.pixels[pixelAt(image, k, byColumns)]; };
  for (int k = 0; k < count;) {
    // The pixels A A A B C C become control 2 with A, control 128 with B, and control 1 with C: 9
    // bytes instead of 12.
    if (k + 1 < count && at(k) == at(k + 1)) {
      int n = 2;
      while (n < kLongestRun && k + n < count && at(k + n) == at(k)) ++n;
      out.push_back(static_cast<uint8_t>(n - 1));
      appendU16(out, at(k));
      k += n;
      continue;
    }
    // A stretch ends before two equal neighbours, which start a run.
    int n = 1;
    while (n < kLongestRun && k + n < count && !(k + n + 1 < count && at(k + n) == at(k + n + 1)))
      ++n;
    // n is 1 to 128 here, so the control byte stays within 128..255.
    out.push_back(static_cast<uint8_t>(kStretchBase + n));
    for (int r = 0; r < n; ++r) appendU16(out, at(k + r));
    k += n;
  }
  return out;
}

bool appendPictureRecord(std::vector<uint8_t>& out, const TPoseImage& image, int32_t id) {
  // Every refusal comes before the first append, so out is untouched when the result is false.
  if (image.width < 1 || image.height < 1 ||
      int64_t{image.width} * image.height > TPoseImage::kMaxPixels)
    return false;
  const int count = image.width * image.height;
  if (image.pixels.size() < static_cast<size_t>(count)) return false;
  const std::vector<uint8_t> rows = encodePictureRuns(image, false);
  const std::vector<uint8_t> columns = encodePictureRuns(image, true);
  const size_t raw = 2 * static_cast<size_t>(count) + kPictureHeaderBytes;
  uint16_t tag = kPictureRaw;
  const std::vector<uint8_t>* runs = nullptr;
  if (columns.size() < rows.size() && columns.size() < raw) {
    tag = kPictureColumns;
    runs = &columns;
  } else if (rows.size() < columns.size() && rows.size() < raw) {
    tag = kPictureRows;
    runs = &rows;
  }
  appendU16(out, tag);
  appendU32(out, runs ? kRecordHeaderBytes + static_cast<uint32_t>(runs->size())
                      : kRecordHeaderBytes + static_cast<uint32_t>(raw));
  appendU16(out, static_cast<uint32_t>(image.width));
  appendU16(out, static_cast<uint32_t>(image.height));
  appendU32(out, static_cast<uint32_t>(id));
  if (runs) {
    out.insert(out.end(), runs->begin(), runs->end());
  } else {
    for (int k = 0; k < count; ++k) appendU16(out, image.pixels[static_cast<size_t>(k)]);
  }
  return true;
}
