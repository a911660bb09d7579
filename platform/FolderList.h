// Listing one folder's items by name, reading the first bytes of a file and reading a file at
// any offset, with as few allocations and system calls as the platform allows (POSIX:
// opendir/readdir, open/read/pread; elsewhere std::filesystem and stdio).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIO.h"

namespace platform {

// The size and last-write time of a regular file (or a link to one).
struct TFileStamp {
  uint64_t size = 0;
  int64_t lastWrite = 0;  // nanoseconds since 1970-01-01 UTC, on every system
  bool operator==(const TFileStamp&) const = default;
};

// The items of one folder. Names are kept back to back in one buffer.
class TFolderList {
 public:
  struct TItem {
    uint32_t start = 0;    // offset of the name in the buffer
    uint32_t length = 0;   // bytes of the name
    bool folder = false;   // a folder, or a link to one
    bool regular = false;  // a regular file, or a link to one
    bool stamped = false;  // stamp holds the file's size and last-write time
    TFileStamp stamp;
  };
  // Which files the listing takes the stamps of, by name.
  using TStampFilter = bool (*)(std::string_view name);

  // Lists the folder (not its subfolders), in the order the system gives, without "." and
  // "..". A folder that cannot be opened (missing, not a folder, not readable) lists nothing
  // and gives false; an error while reading ends the list. The regular files the filter takes
  // are stamped as they are listed, as fileStamp would stamp them (the folder is open, so
  // their paths are not looked up again).
  bool read(const std::string& folder, TStampFilter stampWanted = nullptr);
  void clear();

  size_t size() const { return items_.size(); }
  const TItem& item(size_t index) const { return items_[index]; }
  std::string_view name(size_t index) const {
    return std::string_view(names_.data() + items_[index].start, items_[index].length);
  }
  bool isFolder(size_t index) const { return items_[index].folder; }
  bool isRegular(size_t index) const { return items_[index].regular; }
  // Neither a folder nor a regular file: a FIFO, device, socket, or a dangling or looping link.
  bool isOther(size_t index) const { return !items_[index].folder && !items_[index].regular; }

 private:
  TItem& add(std::string_view name, bool folder, bool regular);

  std::vector<TItem> items_;
  std::string names_;
};

// The stamp of the file at the path; false when it is not a regular file.
bool fileStamp(const std::string& path, TFileStamp& out);

// Reads up to capacity bytes from the start of the file into buffer, as fread would: the
// number of bytes read (less than capacity at the end of the file or at a read error), or -1
// when the file cannot be opened or is not a regular file (never waiting for a FIFO).
long readFileStart(const std::string& path, uint8_t* buffer, size_t capacity);

// A file opened for reading at any offset, each read one call where the platform allows: a
// regular file only (see TInputFile).
using TReadOnlyFile = TInputFile;

}  // namespace platform
