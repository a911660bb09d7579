/*
 * Turns numbers, text, pictures and animation samples into exact file bytes in memory, then puts
 * finished bytes on disk. Binary output goes through Bytes, whose numeric writers all end in u8,
 * so the byte order does not depend on the host. The archive, bitmap and sample encoders each fill
 * a local buffer and hand it out with take(). writeFile stands apart: it accepts any finished
 * string and is the only function here that touches the file system.
 */
#include "Bytes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace gamedata {

void Bytes::u16(unsigned value) {
  u8(value);
  u8(value >> 8);
}

void Bytes::i32(std::int32_t value) {
  // Shifting an unsigned copy brings in zero bits, so negative values split predictably: -2
  // becomes FE FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) u8(bits >> shift);
}

void Bytes::f32(float value) {
  // What is left of a zero after rounding (sin of a half turn) differs between C libraries:
  // it is written as the zero it stands for, so the kit writes the same bytes on every system.
  if (std::fabs(value) < 1e-9f) value = 0.0f;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  i32(static_cast<std::int32_t>(bits));
}

void Bytes::str(const std::string& text) {
  // 255 marks the long form, so a string of exactly 255 bytes already needs it; 254 is the longest
  // with a one-byte length.
  if (text.size() < 255) {
    u8(static_cast<unsigned>(text.size()));
  } else {
    u8(255);
    i32(static_cast<std::int32_t>(text.size()));
  }
  data_ += text;
}

double printable(double value, int decimals) {
  // With 2 decimals the limit is 0.005: -0.004 would print as -0.00 and becomes 0.0, while -0.006
  // passes through and prints as -0.01.
  return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

void Text::line(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, so 512 or more means it was cut; 511
  // characters still fit beside the terminator.
  if (length < 0 || length >= static_cast<int>(sizeof buffer))
    throw std::runtime_error("text line too long");
  data_.append(buffer, static_cast<std::size_t>(length));
  data_ += "\r\n";
}

void FarBuilder::add(const std::string& name, std::string bytes) {
  members_.emplace_back(name, std::move(bytes));
}

std::string FarBuilder::build() const {
  Bytes out;
  std::size_t dataSize = 0;
  for (const auto& member : members_) dataSize += member.second.size();
  out.raw("FAR!byAZ");
  out.i32(1);
  // The directory starts after the 16 header bytes (8 signature, 4 version, 4 for this field) and
  // all member bytes, which is why the sizes are summed first.
  out.i32(static_cast<std::int32_t>(16 + dataSize));
  std::vector<std::uint32_t> offsets;
  for (const auto& member : members_) {
    // The header is already in the buffer, so this offset counts from the start of the archive.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out.raw(member.second);
  }
  out.i32(static_cast<std::int32_t>(members_.size()));
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const auto size = static_cast<std::int32_t>(members_[i].second.size());
    out.i32(size);
    out.i32(size);
    out.i32(static_cast<std::int32_t>(offsets[i]));
    out.i32(static_cast<std::int32_t>(members_[i].first.size()));
    out.raw(members_[i].first);
  }
  return out.take();
}

Picture::Picture(int w, int h)
    : width(w), height(h), index(static_cast<std::size_t>(w) * h, 0), palette(768, 0) {}

namespace {

void bmpHeaders(Bytes& out, const Picture& picture, int bytesPerPixel) {
  // Rounds up to a multiple of four: 30 pixels of 3 bytes are 90, stored as 92. padRow must add
  // the same two bytes, or the sizes below disagree with the rows.
  const int rowBytes = (picture.width * bytesPerPixel + 3) & ~3;
  const int tableBytes = bytesPerPixel == 1 ? 1024 : 0;
  const int imageBytes = rowBytes * picture.height;
  out.u8('B');
  out.u8('M');
  out.i32(54 + tableBytes + imageBytes);
  out.i32(0);
  out.i32(54 + tableBytes);
  out.i32(40);
  out.i32(picture.width);
  out.i32(picture.height);
  out.u16(1);
  out.u16(static_cast<unsigned>(bytesPerPixel * 8));
  out.i32(0);  // no compression
  out.i32(imageBytes);
  out.i32(2835);  // 72 dots per inch
  out.i32(2835);
  out.i32(bytesPerPixel == 1 ? 256 : 0);
  out.i32(0);
}

void padRow(Bytes& out, int written) {
  for (int i = written; i % 4 != 0; ++i) out.u8(0);
}

}  // namespace

std::string bmp8(const Picture& picture) {
  Bytes out;
  bmpHeaders(out, picture, 1);
  for (int i = 0; i < 256; ++i) {
    // The palette holds r, g, b, but a BMP colour entry is blue, green, red and a reserved zero.
    out.u8(picture.palette[i * 3 + 2]);
    out.u8(picture.palette[i * 3 + 1]);
    out.u8(picture.palette[i * 3]);
    out.u8(0);
  }
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) out.u8(static_cast<unsigned>(picture.get(x, y)));
    padRow(out, picture.width);
  }
  return out.take();
}

std::string bmp24(const Picture& picture) {
  Bytes out;
  bmpHeaders(out, picture, 3);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const int c = picture.get(x, y);
      out.u8(picture.palette[c * 3 + 2]);
      out.u8(picture.palette[c * 3 + 1]);
      out.u8(picture.palette[c * 3]);
    }
    padRow(out, picture.width * 3);
  }
  return out.take();
}

// Codes 0 to 252 span about -0.1 to +0.1 and never decrease, which deltaCode relies on. Steps are
// finest near code 126, where codes 123 to 129 all round to zero.
float cfpDelta(int code) {
  const double d = code - 126;
  const double magnitude = 3.9676e-10 * d * d * d * d;
  const double rounded = std::round(magnitude * 1e7) / 1e7;
  return static_cast<float>(code < 126 ? -rounded : rounded);
}

namespace {

// Binary search of the delta table for a delta that it holds within 1e-6.
int deltaCode(float delta) {
  int index = 128;
  int step = 128;
  for (;;) {
    const float entry = cfpDelta(index);
    if (std::fabs(delta - entry) < 1e-6f) return index;
    step /= 2;
    // The step halves from 128 down to 1, so at most eight entries are tried before the caller
    // falls back to a full value.
    if (step == 0) return -1;
    if (delta < entry) index -= step;
    if (delta > entry) index += step;
    if (index < 0 || index > 252) return -1;
  }
}

void fullValue(Bytes& out, float value) {
  out.u8(255);
  out.f32(value);
}

}  // namespace

std::string encodeCfp(const std::vector<std::vector<float>>& runs) {
  Bytes out;
  for (const auto& run : runs) {
    if (run.empty()) continue;
    float prev = run[0];
    int repeats = 0;
    fullValue(out, prev);
    for (std::size_t f = 1; f < run.size(); ++f) {
      const float v = run[f];
      const bool same = std::fabs(v - prev) < 1e-6f;
      if (same) ++repeats;
      // Pending repeats must go out before the sample that ends them, and at the last sample, so
      // that none carries into the next run.
      if (repeats > 0 && (!same || f + 1 == run.size())) {
        out.u8(254);
        // The count is stored less one: samples 1, 1, 1, 2 give a full 1, then 254 with count 1
        // for two repeats, then a full 2, as a delta of 1 is outside the table.
        out.u16(static_cast<unsigned>(repeats - 1));
        repeats = 0;
      }
      if (same) continue;
      // prev is the value a reader rebuilds, so the error of a delta never adds up.
      const int code = deltaCode(v - prev);
      if (code >= 0) {
        out.u8(static_cast<unsigned>(code));
        prev += cfpDelta(code);
      } else {
        fullValue(out, v);
        prev = v;
      }
    }
  }
  return out.take();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot create " + path.string());
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write error shows in the check that follows.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace gamedata
