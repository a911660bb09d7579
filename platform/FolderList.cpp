#include "platform/FolderList.h"

#include "platform/RegularFile.h"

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

void TFolderList::add(std::string_view name, bool folder, bool regular) {
  TItem item;
  item.start = static_cast<uint32_t>(names_.size());
  item.length = static_cast<uint32_t>(name.size());
  item.folder = folder;
  item.regular = regular;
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
    bool isFolder = false, isRegular = false;
#if defined(DT_DIR) && defined(DT_REG) && defined(DT_LNK) && defined(DT_UNKNOWN)
    if (entry->d_type == DT_DIR) {
      isFolder = true;
    } else if (entry->d_type == DT_REG) {
      isRegular = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link counts as what it points to; an unknown type is asked for.
      struct stat status;
      if (::fstatat(dirFd, name, &status, 0) == 0) {
        isFolder = S_ISDIR(status.st_mode);
        isRegular = S_ISREG(status.st_mode);
      }
    }
#else
    struct stat status;
    if (::fstatat(dirFd, name, &status, 0) == 0) {
      isFolder = S_ISDIR(status.st_mode);
      isRegular = S_ISREG(status.st_mode);
    }
#endif
    add(name, isFolder, isRegular);
  }
  ::closedir(dir);
  return true;
}

long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity) {
  uint64_t size = 0;
  const int fd = openRegularForReading(path, size);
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
  fd_ = openRegularForReading(path, size_);
  return fd_ >= 0;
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
    const bool isFolder = it->is_directory(typeError);
    add(name, isFolder, !isFolder && it->is_regular_file(typeError));
  }
  return true;
}

long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity) {
  uint64_t size = 0;
  FILE* file = openRegularStream(path, size);
  if (!file) return -1;
  const size_t n = std::fread(buffer, 1, capacity, file);
  std::fclose(file);
  return static_cast<long>(n);
}

bool TReadOnlyFile::open(const std::string& path) {
  close();
  // Members are read one by one at their offsets: no read-ahead buffer.
  file_ = openRegularStream(path, size_);
  return file_ != nullptr;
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
