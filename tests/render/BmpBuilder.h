// 24-bit BMP files built from rows of colours (bottom row first), for texture and
// background tests.
#pragma once

#include <cstdint>
#include <vector>

// Colours as 0x00RRGGBB.
inline std::vector<uint8_t> bmp24(int width, const std::vector<std::vector<uint32_t>>& rows) {
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes, stored as 12.
  const int rowBytes = (3 * width + 3) & ~3;
  const int imageBytes = rowBytes * static_cast<int>(rows.size());
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b.push_back('B');
  b.push_back('M');
  u32(54 + imageBytes);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(width));
  // A positive height means bottom row first, the order the caller gives.
  u32(static_cast<uint32_t>(rows.size()));
  u16(1);
  u16(24);
  // The second of these fields is the image size; the others may be 0, which for compression means
  // none.
  for (int i = 0; i < 6; ++i) u32(i == 1 ? imageBytes : 0);
  for (const auto& row : rows) {
    for (uint32_t c : row) {
      // Low byte first gives blue, green, red: 0x00112233 is stored as 33 22 11.
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int pad = 3 * width; pad < rowBytes; ++pad) b.push_back(0);
  }
  return b;
}
