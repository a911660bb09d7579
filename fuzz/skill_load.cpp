// A skill loaded from disk as the program loads one: its container (text or binary, as the
// first byte says) and its CFP data file together. The first three bytes choose the encoding,
// the skill index and the container's length; the rest is the container, then the CFP data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "fuzz/FuzzFolder.h"
#include "fuzz/SkillSkeleton.h"

namespace {

// Only a plain name is written as the data file: the fuzzer never names a path of its own.
bool plainName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool text = (data[0] & 1) != 0;
  const int skill = (data[0] >> 1) & 3;
  const size_t containerSize = std::min<size_t>(size - 3, data[1] | (data[2] << 8));
  const uint8_t* container = data + 3;
  const uint8_t* cfp = container + containerSize;
  const size_t cfpSize = size - 3 - containerSize;

  const auto& folder = fuzz_support::fuzzFolder("skill");
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::remove(item.path(), ec);
  }
  const std::string path = (folder / (text ? "a2o-fuzz.cmx" : "a2o-fuzz.cmx.bcf")).string();
  fuzz_support::writeFile(path, container, containerSize);

  // The data file goes where the container says, when that is a plain name in the folder.
  TSkillHeader header;
  const char* message = text ? readSkillHeaderText(path, fuzzSkeletons(), 0, header)
                             : readSkillHeaderBinary(path, skill, fuzzSkeletons(), 0, header);
  if (!message && plainName(header.animationName)) {
    fuzz_support::writeFile(folder / (header.animationName + ".cfp"), cfp, cfpSize);
  }

  TAnimation animation;
  const char* loaded = text ? animation.loadSkillText(path, fuzzSkeletons(), 0, false)
                            : animation.loadSkillBinary(path, skill, fuzzSkeletons(), 0, false);
  if (!loaded) {
    for (int f = 0; f < animation.frameCount; ++f) (void)animation.frame(f);
  }
  TAnimation headerOnly;
  (void)(text ? headerOnly.loadSkillText(path, fuzzSkeletons(), -1, true)
              : headerOnly.loadSkillBinary(path, skill, fuzzSkeletons(), -1, true));
  return 0;
}
