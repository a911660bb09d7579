// The catalogue's scan of a small game folder whose FAR archive comes from the fuzzer: its
// members' names, sizes and bytes (or, when the first byte says so, the whole archive as the
// input's bytes). Every entry found is looked at and extracted as the program would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/Catalogue.h"
#include "fuzz/FuzzFolder.h"
#include "model/Skeleton.h"

namespace {

void u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Members as the input gives them: a name length byte, the name, a size byte and the bytes.
std::string archiveOf(const uint8_t* data, size_t size) {
  std::string members, directory;
  uint32_t count = 0;
  size_t pos = 0;
  while (pos < size && count < 64) {
    const size_t claimed = data[pos++];
    const size_t nameLength = std::min<size_t>(claimed, size - pos);
    const std::string name(reinterpret_cast<const char*>(data + pos), nameLength);
    pos += nameLength;
    size_t byteCount = 0;
    if (pos < size) {
      const size_t words = data[pos++];
      byteCount = std::min<size_t>(words * 4, size - pos);
    }
    u32(directory, static_cast<uint32_t>(byteCount));
    u32(directory, static_cast<uint32_t>(byteCount));
    u32(directory, static_cast<uint32_t>(16 + members.size()));
    u32(directory, static_cast<uint32_t>(name.size()));
    directory += name;
    members.append(reinterpret_cast<const char*>(data + pos), byteCount);
    pos += byteCount;
    ++count;
  }
  std::string out = "FAR!byAZ";
  u32(out, 1);
  u32(out, static_cast<uint32_t>(16 + members.size()));
  out += members;
  u32(out, count);
  return out + directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& game = fuzz_support::fuzzFolder("scan");
  const std::string archive = (data[0] & 1)
                                  ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                  : archiveOf(data + 1, size - 1);
  fuzz_support::writeFile(game / "GameData" / "Animation" / "fuzz.far",
                          reinterpret_cast<const uint8_t*>(archive.data()), archive.size());

  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  catalogue.addSearchPath(game.string());
  catalogue.useCacheBytes({});
  catalogue.reload(skeletons, nullptr);
  for (int i = 0; i < catalogue.entryCount() && i < 16; ++i) {
    (void)catalogue.displayName(i);
    (void)catalogue.category(i);
    (void)catalogue.fileType(i);
    (void)catalogue.overridePath(i);
    (void)catalogue.extractedPath(i);
  }
  (void)catalogue.dumpText(true, true);
  return 0;
}
