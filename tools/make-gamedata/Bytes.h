// Byte-level writers of the demo game folder: little-endian buffers, CRLF text, FAR v1
// archives, BMP bitmaps and the CFP sample stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

// A little-endian binary buffer in the layout of the game's binary files.
class Bytes {
 public:
  void u8(unsigned value) { data_.push_back(static_cast<char>(value & 0xFF)); }
  void u16(unsigned value);
  void i32(std::int32_t value);
  void f32(float value);
  // A game string: a length byte, or 255 and a 32-bit length, then the bytes.
  void str(const std::string& text);
  void raw(const std::string& bytes) { data_ += bytes; }
  std::size_t size() const { return data_.size(); }
  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }

 private:
  std::string data_;
};

// A value as printed with n decimals, without a minus sign in front of a printed zero.
double printable(double value, int decimals);

// A text file with CRLF line ends; numbers are formatted with the "C" printf formats.
class Text {
 public:
  // printf-style; the line end is added.
  void line(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  const std::string& data() const {
    return data_;
  }
  std::string take() {
    return std::move(data_);
  }

 private:
  std::string data_;
};

// Collects members in memory and lays them out as a FAR v1 archive: signature, version,
// directory offset, the member bytes, then the directory at the end.
class FarBuilder {
 public:
  void add(const std::string& name, std::string bytes);
  std::size_t count() const { return members_.size(); }
  std::string build() const;

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

// A picture as palette indices (top row first) with its 256-colour palette (r, g, b).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> palette;  // 256 x (r, g, b)

  Picture(int w, int h);
  void set(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      index[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(colour);
  }
  int get(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

// BMP with a 40-byte information header; rows are written bottom row first and padded to
// four bytes. The 8-bit form carries the 256-entry colour table.
std::string bmp8(const Picture& picture);
std::string bmp24(const Picture& picture);

// The CFP delta table: entry i is s * 3.9676e-10 * (i - 126)^4 rounded to 7 decimals.
float cfpDelta(int code);

// Encodes runs of samples (one run per animated component of a joint, in file order) as a
// CFP stream: the first sample of a run in full, then delta codes, repeat codes or full values.
std::string encodeCfp(const std::vector<std::vector<float>>& runs);

// Writes bytes to a file, creating its folders; throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace gamedata
