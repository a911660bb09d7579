/*
 * Reads and writes 32-bit integers, fixed-point reals and strings over one of three backings: a
 * file for writing, a span of bytes for reading, or a ring of integers for both. Every open or
 * attach call first closes the previous backing, and put and get then pick the branch by which
 * member is set. Without a suitable backing, put drops the value and get returns 0.
 */
#include "model/IntStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/FileIO.h"

bool TIntStream::openRead(const std::string& path, uint64_t bound) {
  close();
  if (platform::readFileBounded(path, bound, owned_) != platform::TReadStatus::kOk) return false;
  bytes_ = TByteCursor(owned_.data(), owned_.size());
  bytesBound_ = true;
  return true;
}

bool TIntStream::openWrite(const std::string& path) {
  close();
  if (!saving_.open(path, true)) return false;
  file_ = saving_.file();
  return true;
}

// The stream takes the file over: close() will fclose it.
void TIntStream::attachFile(FILE* file) {
  close();
  file_ = file;
}

// The bytes are not copied, so they must outlive their use here.
void TIntStream::attachBytes(std::span<const uint8_t> bytes) {
  close();
  bytes_ = TByteCursor(bytes);
  bytesBound_ = true;
}

void TIntStream::attachRing(int32_t* start, int position, int length) {
  close();
  if (!start || length <= 0) return;
  ring_ = start;
  length_ = length;
  // A start position outside the ring falls back to 0, since put and get index with it directly.
  position_ = position >= 0 && position < length ? position : 0;
}

bool TIntStream::close() {
  bool ok = true;
  // A file from openWrite is finished by commit, whose result is returned; an attached one is
  // simply closed.
  if (file_ && file_ == saving_.file()) {
    ok = saving_.commit();
  } else if (file_) {
    std::fclose(file_);
  }
  file_ = nullptr;
  bytes_ = TByteCursor();
  bytesBound_ = false;
  ring_ = nullptr;
  position_ = 0;
  length_ = 0;
  failed_ = false;
  return ok;
}

bool TIntStream::fits(uint64_t count, uint64_t valuesEach) const {
  if (bytesBound_) return bytes_.fits(count, valuesEach * 4);
  // A ring has no end to run into, so the count is held against its whole length, not against the
  // values left.
  if (ring_) return valuesEach == 0 || count <= static_cast<uint64_t>(length_) / valuesEach;
  return count == 0;
}

void TIntStream::put(int32_t value) {
  if (file_) {
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                          static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    std::fwrite(b, 1, 4, file_);
  } else if (ring_) {
    ring_[position_] = value;
    if (++position_ >= length_) position_ -= length_;
  }
}

int32_t TIntStream::get() {
  if (bytesBound_) {
    int32_t v = 0;
    if (!bytes_.readI32(v)) {
      failed_ = true;
      return 0;
    }
    return v;
  }
  if (ring_) {
    const int32_t v = ring_[position_];
    if (++position_ >= length_) position_ -= length_;
    return v;
  }
  return 0;
}

void TIntStream::writeInt(int32_t value) {
  put(value);
}

int32_t TIntStream::readInt() {
  return get();
}

int32_t TIntStream::realToFixed(float value) {
  // Truncated to a 64-bit integer, of which the low 32 bits are kept: large values wrap.
  const double scaled = static_cast<double>(value) * kRealScale;
  if (!std::isfinite(scaled)) return 0;
  // The limit lies just under 2^63, beyond which the conversion to int64_t would be undefined.
  // Below it, a scaled 3000000000 wraps to -1294967296.
  if (scaled >= 9.2e18 || scaled <= -9.2e18) return 0;
  const int64_t wide = static_cast<int64_t>(scaled);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// A stored 5000000 reads back as 0.5.
float TIntStream::fixedToReal(int32_t value) {
  return static_cast<float>(static_cast<double>(value) * 1e-7);
}

void TIntStream::writeReal(float value) {
  put(realToFixed(value));
}

float TIntStream::readReal() {
  return fixedToReal(get());
}

void TIntStream::writeString(const char* text) {
  writeString(text, text ? std::strlen(text) : 0);
}

// The length goes first as one value. A file then gets the bare characters without padding; a ring
// gets "ABCDE" as 5, 0x41424344, 0x45000000.
void TIntStream::writeString(const char* text, size_t length) {
  if (!text) length = 0;
  if (length > INT32_MAX) length = INT32_MAX;
  put(static_cast<int32_t>(length));
  if (file_) {
    if (length) std::fwrite(text, 1, length, file_);
  } else if (ring_) {
    // Four characters a value, the first in the most significant byte.
    for (size_t i = 0; i < length; i += 4) {
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) {
        const uint8_t c = i + k < length ? static_cast<uint8_t>(text[i + k]) : 0;
        v |= static_cast<uint32_t>(c) << (24 - 8 * k);
      }
      put(static_cast<int32_t>(v));
    }
  }
}

// Stores at most size - 1 characters and a closing zero, yet consumes the whole string, so the
// next read starts behind it even when the text was cut. A negative length counts as empty.
size_t TIntStream::readString(char* buffer, size_t size) {
  const int32_t declared = get();
  const size_t length = declared > 0 ? static_cast<size_t>(declared) : 0;
  const size_t keep = size ? std::min(length, size - 1) : 0;
  size_t stored = 0;
  if (bytesBound_) {
    if (length > bytes_.remaining()) {
      failed_ = true;
      bytes_.skip(bytes_.remaining());
    } else {
      if (keep) bytes_.readBytes(buffer, keep);
      stored = keep;
      bytes_.skip(length - keep);
    }
  } else if (ring_) {
    const size_t values = (length + 3) / 4;
    // A string longer than the ring would read the same values again, so it fails with only its
    // length consumed.
    if (values > static_cast<size_t>(length_)) {
      failed_ = true;
      if (size) buffer[0] = '\0';
      return 0;
    }
    for (size_t i = 0; i < values; ++i) {
      const uint32_t v = static_cast<uint32_t>(get());
      for (size_t k = 0; k < 4; ++k) {
        const size_t at = 4 * i + k;
        if (at < keep) buffer[at] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
      }
    }
    stored = keep;
  }
  if (size) buffer[stored] = '\0';
  return stored;
}
