/*
 * Lists a folder in one pass, sorting each entry into folder, regular file or neither, and stamps
 * the files that a filter picks. On POSIX the type that readdir reports spares a status call for
 * plain files and folders; elsewhere std::filesystem answers the same questions. Either way read
 * starts with clear and passes each entry to add, which packs the names into one shared buffer.
 */
#include "platform/FolderList.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#define TAVORIN_POSIX_FOLDERS 1
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#else
#include <filesystem>

#include "platform/Unicode.h"
#endif

namespace platform {

void TFolderList::clear() {
  items_.clear();
  names_.clear();
}

// The offset is taken before the append: after "ab", the name "cde" gets start 2 and length 3,
// with no terminator between them. The reference returned points into items_, so the next add or
// clear may invalidate it.
TFolderList::TItem& TFolderList::add(std::string_view name, bool folder, bool regular) {
  TItem item;
  item.start = static_cast<uint32_t>(names_.size());
  item.length = static_cast<uint32_t>(name.size());
  item.folder = folder;
  item.regular = regular;
  names_.append(name);
  items_.push_back(item);
  return items_.back();
}

#if defined(TAVORIN_POSIX_FOLDERS)

namespace {
void stampOf(const struct stat& status, TFileStamp& out) {
  out.size = static_cast<uint64_t>(status.st_size);
  // The cast comes before the multiplication so that the product is computed in 64 bits: 2 s and 5
  // ns give 2000000005.
  out.lastWrite = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}
}  // namespace

bool TFolderList::read(const std::string& folder, TStampFilter stampWanted) {
  clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  // The descriptor belongs to dir, and closedir releases it.
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    // Skips exactly "." and ".."; names such as ".cfg" or "..a" are listed.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = false, isRegular = false, known = false;
    struct stat status;
#if defined(DT_DIR) && defined(DT_REG) && defined(DT_LNK) && defined(DT_UNKNOWN)
    if (entry->d_type == DT_DIR) {
      isFolder = true;
    } else if (entry->d_type == DT_REG) {
      isRegular = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link counts as what it points to; an unknown type is asked for.
      known = ::fstatat(dirFd, name, &status, 0) == 0;
    }
#else
    known = ::fstatat(dirFd, name, &status, 0) == 0;
#endif
    // When the status call fails, as for a dangling link, both flags stay false and the entry is
    // still listed.
    if (known) {
      isFolder = S_ISDIR(status.st_mode);
      isRegular = S_ISREG(status.st_mode);
    }
    TItem& item = add(name, isFolder, isRegular);
    if (!isRegular || !stampWanted || !stampWanted(std::string_view(name, item.length))) continue;
    // A status fetched above is used again; an entry typed by readdir alone gets its first one
    // here. The type is checked once more because the file may have been replaced since it was
    // listed, and the item then stays unstamped.
    if ((known || ::fstatat(dirFd, name, &status, 0) == 0) && S_ISREG(status.st_mode)) {
      stampOf(status, item.stamp);
      item.stamped = true;
    }
  }
  ::closedir(dir);
  return true;
}

#else

bool TFolderList::read(const std::string& folder, TStampFilter stampWanted) {
  namespace fs = std::filesystem;
  clear();
  std::error_code ec;
  fs::directory_iterator it(pathFromUtf8(folder), fs::directory_options::skip_permission_denied,
                            ec);
  if (ec) return false;
  // An error while advancing ends the loop, keeps the items found so far and still gives true.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8FromPath(it->path().filename());
    // Kept apart from ec, so that one entry whose type cannot be read does not end the listing.
    std::error_code typeError;
    const bool isFolder = it->is_directory(typeError);
    TItem& item = add(name, isFolder, !isFolder && it->is_regular_file(typeError));
    if (item.regular && stampWanted && stampWanted(name)) {
      item.stamped = fileStamp(utf8FromPath(it->path()), item.stamp);
    }
  }
  return true;
}

#endif

bool fileStamp(const std::string& path, TFileStamp& out) {
#if defined(TAVORIN_POSIX_FOLDERS)
  struct stat status;
  // stat follows links and opens nothing, so a FIFO cannot block here.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  stampOf(status, out);
  return true;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path native = pathFromUtf8(path);
  if (!fs::is_regular_file(fs::status(native, ec))) return false;
  out.size = fs::file_size(native, ec);
  if (ec) return false;
  const auto time = fs::last_write_time(native, ec);
  if (ec) return false;
  // The file clock counts from its own epoch (1601 on Windows): the stamp is system time.
  const auto system = std::chrono::file_clock::to_sys(time);
  out.lastWrite =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
  return true;
#endif
}

long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity) {
  TInputFile file;
  if (!file.open(path)) return -1;
  const long n = file.readSome(0, buffer, capacity);
  // A read error after a successful open counts as 0 bytes; -1 is kept for a failed open.
  return n < 0 ? 0 : n;
}

}  // namespace platform
