// The FAR directory reader on arbitrary bytes: every member it lists must be addressable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "assets/FarArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFarArchive archive;
  archive.readDirectory(std::span<const uint8_t>(data, size));
  size_t total = 0;
  for (int i = 0; i < archive.memberCount(); ++i) {
    const char* name = archive.memberName(i);
    if (name) total += std::strlen(name);
    total += archive.memberSize(i) ^ archive.memberOffset(i);
  }
  // A second read reuses the tables.
  archive.readDirectory(std::span<const uint8_t>(data, size));
  return total == 1 ? 0 : 0;
}
