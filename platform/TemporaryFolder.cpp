/*
 * Gives the process one private folder for temporary files, made on demand and deleted at normal
 * exit. Its path lives in a function-local static, and an empty path means there is no folder, so
 * the next request makes one. Making a folder first sweeps out those whose writer process has
 * gone. The process id in the name ties a folder to its writer, so the code that builds names and
 * the code that parses them must change together.
 */
#include "platform/TemporaryFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/SaveRecovery.h"
#include "platform/Unicode.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#else
#include "platform/WindowsApi.h"

#include <cstdio>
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
    // Clearing the path makes a second call, such as the destructor's after an explicit removal,
    // do nothing. Filesystem errors go to ec instead of being thrown, as the destructor runs this
    // too.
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

constexpr std::string_view kPrefix = "tavorin-";
constexpr size_t kUniqueLength = 6;  // mkdtemp's "XXXXXX"

fs::path temporaryBase() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = fs::path(".");
  return base;
}

// The process id in a folder name "tavorin-<pid>-XXXXXX"; 0 for any other name.
uint32_t folderWriter(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  // For "tavorin-4821-aB3xYz" this leaves "4821-aB3xYz": the dash is at 4, 11 - 4 - 1 = 6
  // characters follow it, and the result is 4821.
  name.remove_prefix(kPrefix.size());
  const size_t dash = name.find('-');
  // Ten digits are enough for the largest 32-bit id, 4294967295, and cannot overflow the 64-bit
  // sum, so the range check can wait until the end.
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return 0;
  if (name.size() - dash - 1 != kUniqueLength) return 0;
  uint64_t id = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  for (char c : name.substr(dash + 1)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return 0;
  }
  return id <= UINT32_MAX ? static_cast<uint32_t>(id) : 0;
}

// A real folder (not a link) of this user's.
bool ownFolder(const fs::path& path) {
#if !defined(_WIN32)
  struct stat info;
  // lstat examines a link itself, not its target, so a link to a folder fails the S_ISDIR test.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
#else
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
#endif
}

std::string makeFolder() {
  const fs::path base = temporaryBase();
  removeStaleTemporaryFolders(utf8FromPath(base));
  const std::string named = std::string(kPrefix) + std::to_string(currentProcessId()) + "-";
#if !defined(_WIN32)
  std::string pattern = (base / (named + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
  buffer.push_back('\0');
  // mkdtemp makes the folder with permissions for its owner alone.
  if (!::mkdtemp(buffer.data())) return {};
  return std::string(buffer.data());
#else
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char unique[16];
    // The zero padding matters: 0x2f becomes "00002f", the six characters folderWriter demands
    // before a sweep recognises the folder.
    std::snprintf(unique, sizeof unique, "%06x", static_cast<unsigned>(random() & 0xFFFFFFu));
    // In the user's own temporary folder, which only the user (and administrators) may enter;
    // the new folder inherits that.
    const std::string path = utf8FromPath(base / pathFromUtf8(named + unique));
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return {};
#endif
}

}  // namespace

const std::string& privateTemporaryFolder() {
  TPrivateFolder& made = folder();
  // A failed attempt leaves the path empty, so the next call tries again.
  if (made.path.empty()) made.path = makeFolder();
  return made.path;
}

std::string privateTemporaryPath(const std::string& name) {
  const std::string& base = privateTemporaryFolder();
  if (base.empty()) return {};
  return utf8FromPath(pathFromUtf8(base) / pathFromUtf8(name));
}

void removePrivateTemporaryFolder() {
  folder().remove();
}

void removeStaleTemporaryFolders(const std::string& base) {
  const fs::path folderBase = base.empty() ? temporaryBase() : pathFromUtf8(base);
  std::error_code ec;
  // Paths are collected first and deleted after the walk, so the folder isn't changed under its
  // iterator.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folderBase, ec), end; !ec && it != end; it.increment(ec)) {
    const uint32_t writer = folderWriter(utf8FromPath(it->path().filename()));
    if (writer == 0 || processIsAlive(writer) || !ownFolder(it->path())) continue;
    stale.push_back(it->path());
  }
  for (const fs::path& path : stale) fs::remove_all(path, ec);
}

}  // namespace platform
