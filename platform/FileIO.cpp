#include "platform/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok) bytes.clear();
  return ok;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
#else
#if defined(SYS_renameat2)
  // RENAME_NOREPLACE: the kernel refuses atomically when the target exists.
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // File systems without the flag: a hard link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
#endif
}

bool renameReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

TAtomicFile::~TAtomicFile() {
  abandon();
}

bool TAtomicFile::open(const std::string& target, bool binary) {
  abandon();
  target_ = target;
  static thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temp_ = target + suffix;
    // "x": never open an existing file, so a stray temporary of another save is left alone.
    file_ = std::fopen(temp_.c_str(), binary ? "wbx" : "wtx");
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) temp_.clear();
  return file_ != nullptr;
}

bool TAtomicFile::commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
#if !defined(_WIN32)
  if (ok) ok = ::fsync(fileno(file_)) == 0;
#endif
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) ok = renameReplacing(temp_, target_);
  if (!ok) std::remove(temp_.c_str());
  temp_.clear();
  return ok;
}

void TAtomicFile::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size) {
  TAtomicFile out;
  if (!out.open(path, true)) return false;
  if (size && std::fwrite(data, 1, size, out.file()) != size) return false;
  return out.commit();
}

}  // namespace platform
