#include "platform/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#else
#include <windows.h>

#include <random>
#endif

namespace fs = std::filesystem;

namespace platform {

namespace {

// Made on first use, removed when the program ends normally.
struct TPrivateFolder {
  std::string path;
  ~TPrivateFolder() { remove(); }
  void remove() {
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
    path.clear();
  }
};

TPrivateFolder& folder() {
  static TPrivateFolder instance;
  return instance;
}

std::string makeFolder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = fs::path(".");
#if !defined(_WIN32)
  std::string pattern = (base / "tavorin-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with permissions for its owner alone.
  if (!::mkdtemp(buffer.data())) return {};
  return std::string(buffer.data());
#else
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "tavorin-%08x", static_cast<unsigned>(random()));
    const std::string path = (base / name).string();
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
#endif
}

}  // namespace

const std::string& privateTemporaryFolder() {
  TPrivateFolder& made = folder();
  if (made.path.empty()) made.path = makeFolder();
  return made.path;
}

std::string privateTemporaryPath(const std::string& name) {
  const std::string& base = privateTemporaryFolder();
  if (base.empty()) return {};
  return (fs::path(base) / name).string();
}

void removePrivateTemporaryFolder() {
  folder().remove();
}

}  // namespace platform
