#include "platform/FolderList.h"

#include <cstdio>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define TAVORIN_POSIX_FOLDERS 1
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <filesystem>
#endif

namespace platform {

void TFolderList::clear() {
  items_.clear();
  names_.clear();
}

void TFolderList::add(std::string_view name, bool folder) {
  TItem item;
  item.start = static_cast<uint32_t>(names_.size());
  item.length = static_cast<uint32_t>(name.size());
  item.folder = folder;
  names_.append(name);
  items_.push_back(item);
}

#if defined(TAVORIN_POSIX_FOLDERS)

bool TFolderList::read(const std::string& folder) {
  clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = false;
#if defined(DT_DIR) && defined(DT_LNK) && defined(DT_UNKNOWN)
    if (entry->d_type == DT_DIR) {
      isFolder = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link counts as what it points to; an unknown type is asked for.
      struct stat status;
      isFolder = ::fstatat(dirFd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
#else
    struct stat status;
    isFolder = ::fstatat(dirFd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
#endif
    add(name, isFolder);
  }
  ::closedir(dir);
  return true;
}

long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < capacity) {
    const ssize_t n = ::read(fd, buffer + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return static_cast<long>(got);
}

bool TReadOnlyFile::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat status;
  size_ = ::fstat(fd_, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  return true;
}

void TReadOnlyFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool TReadOnlyFile::readAt(uint64_t offset, void* out, size_t n) {
  if (fd_ < 0) return false;
  uint8_t* to = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

#else

bool TFolderList::read(const std::string& folder) {
  namespace fs = std::filesystem;
  clear();
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    add(name, it->is_directory(typeError));
  }
  return true;
}

long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  const size_t n = std::fread(buffer, 1, capacity, file);
  std::fclose(file);
  return static_cast<long>(n);
}

bool TReadOnlyFile::open(const std::string& path) {
  close();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // Members are read one by one at their offsets: no read-ahead buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  file_ = file;
  std::error_code ec;
  size_ = std::filesystem::file_size(std::filesystem::path(path), ec);
  if (ec) size_ = 0;
  return true;
}

void TReadOnlyFile::close() {
  if (file_) std::fclose(static_cast<FILE*>(file_));
  file_ = nullptr;
  size_ = 0;
}

bool TReadOnlyFile::readAt(uint64_t offset, void* out, size_t n) {
  FILE* file = static_cast<FILE*>(file_);
  if (!file) return false;
#if defined(_WIN32)
  if (_fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) return false;
#else
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
#endif
  return std::fread(out, 1, n, file) == n;
}

#endif

}  // namespace platform
