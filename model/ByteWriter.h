// Little-endian values appended to a byte buffer: the writing side of TByteCursor.
#pragma once

#include <cstdint>
#include <vector>

inline void appendU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  appendU16(out, v & 0xFFFF);
  appendU16(out, v >> 16);
}
