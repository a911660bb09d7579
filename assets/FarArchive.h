// FAR version 1 archives: plain uncompressed containers with a table of contents at the end.
//
// The catalogue owns one archive reader and reuses it for every archive: reading a directory
// replaces the previous contents. Usable members (those with an extension of the catalogue's
// type table) are kept with their encoded name, size and offset; extraction copies one member
// out to a file of its own, which is then read like any other file.
//
// Layout (little-endian): signature "far!byaz" (any case), version 1, directory offset; at
// the directory the member count, then per member its size, stored size (equal: no member
// is compressed), offset from the start of the archive, name length (below 260) and name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/NameTable.h"

class TByteCursor;

class TFarArchive {
 public:
  static constexpr int kTypeCount = 8;
  static constexpr uint32_t kMaxNameLength = 259;
  static constexpr size_t kExtractBlock = 1000;

  // Reads the directory of the archive at a native path. nullptr on success, else the
  // message; the members read before a failure stay listed.
  const char* readDirectory(const std::string& path);
  // The same from the archive's bytes.
  const char* readDirectory(std::span<const uint8_t> bytes);

  int memberCount() const { return count_; }
  // The encoded name: type digit, "000", the member name without its extension (inner
  // folders kept with their backslashes). nullptr out of range.
  const char* memberName(int index) const;
  // 0 out of range or when nothing was read.
  uint32_t memberSize(int index) const;
  uint32_t memberOffset(int index) const;

  // Copies size bytes from offset of the archive to the target. nullptr on success, else
  // the message; a failed copy leaves an existing target as it was.
  static const char* extract(const std::string& archivePath, const std::string& targetPath,
                             uint32_t offset, uint32_t size);

  // The type digit (0..7) of a file name by its extension, or -1.
  static int typeOfName(std::string_view name);
  // The extension of a type digit; "Unknown" for any other value.
  static const char* extensionOfType(int type);

 private:
  struct Member {
    uint32_t size = 0;
    uint32_t offset = 0;
  };
  void clear();
  const char* readHeader(TByteCursor& header, uint32_t& directoryOffset);
  const char* readMembers(TByteCursor& directory);

  TNameTable names_;
  int count_ = 0;
  // Grows only: a reread keeps the allocation.
  std::vector<Member> members_;
};

namespace far_messages {
inline constexpr const char* kNotFound = "File not found";
inline constexpr const char* kNotFar = "Not a FAR archive (v1)";
inline constexpr const char* kCompressed = "Archive appears to be compressed";
inline constexpr const char* kUnexpected = "Unexpected data in FAR archive";
inline constexpr const char* kNoMemory = "Memory allocation failure";
inline constexpr const char* kOpenArchive = "Failed to open FAR archive";
inline constexpr const char* kOpenTarget = "Failed to open target file";
inline constexpr const char* kExtractFailed = "Extract failed";
}  // namespace far_messages
