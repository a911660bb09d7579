// Fuzzes the resource header reader and the renaming rules that follow it: whatever the bytes,
// the reader stays inside them, and a name it gives back either is refused or becomes a plain
// file name in the file's own folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "renamer/NameRules.h"
#include "renamer/ResourceHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TResourceHeader header;
  const THeaderStatus status = readResourceHeader(std::span<const uint8_t>(data, size), header);
  if (header.name.size() > TResourceHeader::kMaxStringChars) std::abort();
  if (status != THeaderStatus::Named && !header.name.empty()) std::abort();
  for (const bool removeTypeInfo : {true, false}) {
    const std::string name = renamedFileName(header.name, removeTypeInfo);
    if (!isSafeFileName(name)) continue;
    const std::string folder = joinPath("folder", "");
    if (folderPartOf(folder + name) != folder) std::abort();
  }
  return 0;
}
