// The one bounds-checked cursor through which every reader walks its bytes.
//
// A cursor never reads outside its span: a read that does not fit fails, leaves the position
// where it was and sets the failed flag, so a reader can check once at the end of a record.
// Counts taken from a file are checked with fits() against the bytes left before anything is
// allocated for them. All multi-byte values are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class TByteCursor {
 public:
  TByteCursor() = default;
  TByteCursor(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}
  explicit TByteCursor(std::span<const uint8_t> bytes) : TByteCursor(bytes.data(), bytes.size()) {}

  size_t size() const { return size_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ >= size_; }
  bool failed() const { return failed_; }
  const uint8_t* data() const { return data_; }

  // Moves to an absolute position; false (position unchanged) beyond the end.
  bool seek(size_t pos) {
    if (pos > size_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    if (n > remaining()) return fail();
    pos_ += n;
    return true;
  }

  // True when count elements of elementSize bytes each fit in what is left.
  bool fits(uint64_t count, uint64_t elementSize) const {
    if (elementSize == 0) return true;
    return count <= remaining() / elementSize;
  }

  // The next byte, or -1 at the end (does not set the failed flag).
  int get() { return pos_ < size_ ? data_[pos_++] : -1; }
  int peek() const { return pos_ < size_ ? data_[pos_] : -1; }

  bool readBytes(void* out, size_t n) {
    if (n > remaining()) return fail();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool readString(std::string& out, size_t n) {
    if (n > remaining()) return fail();
    out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool readU8(uint8_t& v) { return readBytes(&v, 1); }
  bool readU16(uint16_t& v) {
    uint8_t b[2];
    if (!readBytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool readU32(uint32_t& v) {
    uint8_t b[4];
    if (!readBytes(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool readI16(int16_t& v) {
    uint16_t u;
    if (!readU16(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool readI32(int32_t& v) {
    uint32_t u;
    if (!readU32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool readF32(float& v) {
    uint32_t u;
    if (!readU32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};
