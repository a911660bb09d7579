// A folder of the fuzzing process's own under the system's temporary folder, for targets that
// read what the fuzzer made from disk. Names written into it never come from the input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

// Made at the first call, removed when the process ends.
struct TFuzzFolder {
  std::filesystem::path path;
  explicit TFuzzFolder(const char* name)
      : path(std::filesystem::temp_directory_path() /
             (std::string("tavorin-fuzz-") + name + "-" + std::to_string(::getpid()))) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
  }
  ~TFuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline const std::filesystem::path& fuzzFolder(const char* name) {
  static const TFuzzFolder folder(name);
  return folder.path;
}

inline void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
