/*
 * Reads the table of contents of a FAR archive and copies single members out to files. Both
 * directory readers start by clearing the listing, check the header, move to the offset it gives
 * and hand the bytes there to one shared record loop, which fills the name table and the member
 * table in step. Errors travel as message pointers, with nullptr meaning success. Extraction is
 * static and uses none of that state: the caller passes the offset and size that the listing gave.
 */
#include "assets/FarArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/ByteCursor.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// The position in this table is the type digit written into encoded names, so reordering entries
// changes those names. One character holds the digit, which limits the table to ten entries.
const char* const kExtensions[TFarArchive::kTypeCount] = {".bmp",     ".skn", ".bmf", ".far",
                                                          ".cmx.bcf", ".cmx", ".kfd", ".cfp"};

constexpr char kSignature[8] = {'f', 'a', 'r', '!', 'b', 'y', 'a', 'z'};
// Eight signature bytes, four of version and four of directory offset.
constexpr size_t kHeaderSize = 16;
// Size, stored size, offset and name length: the fixed part of a member record.
constexpr uint64_t kRecordFixedSize = 16;
// The most of a directory that is read: far beyond any archive of the game (a quarter of a
// million members with the longest names, millions with usual ones).
constexpr uint64_t kMaxDirectoryBytes = uint64_t{64} << 20;

using platform::lowerAscii;

// A name that is nothing but the ending does not match, so a listed member has at least one
// character left once its extension is cut off.
bool endsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (lowerAscii(tail[i]) != lowerAscii(ending[i])) return false;
  }
  return true;
}

}  // namespace

int TFarArchive::typeOfName(std::string_view name) {
  for (int type = 0; type < kTypeCount; ++type) {
    if (endsWithNoCase(name, kExtensions[type])) return type;
  }
  return -1;
}

const char* TFarArchive::extensionOfType(int type) {
  return (type >= 0 && type < kTypeCount) ? kExtensions[type] : "Unknown";
}

// The member table keeps its old records; count_ alone decides which of them are valid.
void TFarArchive::clear() {
  names_.clear();
  count_ = 0;
}

const char* TFarArchive::memberName(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return names_.name(index);
}

// Checked against count_, not the table's size, because the table may be longer and still hold
// records of an earlier archive.
uint32_t TFarArchive::memberSize(int index) const {
  return (index >= 0 && index < count_) ? members_[static_cast<size_t>(index)].size : 0;
}

uint32_t TFarArchive::memberOffset(int index) const {
  return (index >= 0 && index < count_) ? members_[static_cast<size_t>(index)].offset : 0;
}

// Input too short for signature and version is reported as not being a FAR archive; if only the
// offset is missing, the data counts as unexpected.
const char* TFarArchive::readHeader(TByteCursor& header, uint32_t& directoryOffset) {
  char signature[8];
  uint32_t version = 0;
  if (!header.readBytes(signature, sizeof signature) || !header.readU32(version)) {
    return far_messages::kNotFar;
  }
  for (size_t i = 0; i < sizeof signature; ++i) {
    if (lowerAscii(signature[i]) != kSignature[i]) return far_messages::kNotFar;
  }
  if (version != 1) return far_messages::kNotFar;
  if (!header.readU32(directoryOffset)) return far_messages::kUnexpected;
  return nullptr;
}

// Appends to the current listing, so callers clear it first. The cursor must stand on the member
// count.
const char* TFarArchive::readMembers(TByteCursor& directory) {
  uint32_t total = 0;
  if (!directory.readU32(total)) return far_messages::kUnexpected;
  // The table is sized for the records the bytes can hold; a count beyond that ends in a
  // short read below, like any other truncated directory.
  const size_t wanted =
      directory.fits(total, kRecordFixedSize) ? total : directory.remaining() / kRecordFixedSize;
  try {
    if (members_.size() < wanted) members_.resize(wanted);
  } catch (const std::bad_alloc&) {
    return far_messages::kNoMemory;
  }

  std::string encoded;
  for (uint32_t i = 0; i < total; ++i) {
    uint32_t size = 0, storedSize = 0, offset = 0, nameLength = 0;
    if (!directory.readU32(size) || !directory.readU32(storedSize) || !directory.readU32(offset) ||
        !directory.readU32(nameLength)) {
      return far_messages::kUnexpected;
    }
    // Tested before the type filter, so one compressed member ends the reading even if its
    // extension is not in the table.
    if (size != storedSize) return far_messages::kCompressed;
    if (nameLength > kMaxNameLength) return far_messages::kUnexpected;
    if (nameLength > directory.remaining()) return far_messages::kUnexpected;
    // The name is text: it ends at a NUL byte, as any C string would.
    const char* text = reinterpret_cast<const char*>(directory.data() + directory.position());
    // For a stored length of 8 holding "a.bmp", a NUL and two more bytes, the name is "a.bmp", yet
    // the cursor skips all 8 to reach the next record.
    const void* nul = std::memchr(text, 0, nameLength);
    const std::string_view name(
        text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : nameLength);
    directory.skip(nameLength);

    const int type = typeOfName(name);
    if (type < 0) continue;
    const std::string_view extension = kExtensions[type];
    // "body.skn" has type 1 and becomes "1000body".
    encoded.assign(1, static_cast<char>('0' + type));
    encoded += "000";
    encoded.append(name.substr(0, name.size() - extension.size()));
    if (static_cast<size_t>(count_) >= members_.size()) {
      try {
        members_.resize(members_.size() + 1);
      } catch (const std::bad_alloc&) {
        return far_messages::kNoMemory;
      }
    }
    // The name goes in before count_ grows, so a failure here leaves the members already counted
    // intact.
    if (names_.add(encoded) < 0) return far_messages::kNoMemory;
    members_[static_cast<size_t>(count_)] = Member{size, offset};
    ++count_;
  }
  return nullptr;
}

const char* TFarArchive::readDirectory(std::span<const uint8_t> bytes) {
  clear();
  TByteCursor cursor(bytes);
  uint32_t directoryOffset = 0;
  if (const char* message = readHeader(cursor, directoryOffset)) return message;
  if (!cursor.seek(directoryOffset)) return far_messages::kUnexpected;
  return readMembers(cursor);
}

const char* TFarArchive::readDirectory(const std::string& path) {
  // Cleared before opening, so a missing file leaves an empty listing, not the previous archive's.
  clear();
  platform::TInputFile file;
  if (!file.open(path)) return far_messages::kNotFound;

  // Only the header and the directory are read, never the members' bytes: at most what the
  // directory's member count can take, and never more than kMaxDirectoryBytes.
  uint8_t headerBytes[kHeaderSize];
  // A short file gives a short cursor, and readHeader then picks the message.
  const long headerRead = file.readSome(0, headerBytes, sizeof headerBytes);
  TByteCursor header(headerBytes, headerRead > 0 ? static_cast<size_t>(headerRead) : 0);
  uint32_t directoryOffset = 0;
  if (const char* message = readHeader(header, directoryOffset)) return message;
  uint8_t countBytes[4];
  if (!file.readAt(directoryOffset, countBytes, sizeof countBytes)) {
    return far_messages::kUnexpected;
  }
  // The top byte is widened before its shift, as a value of 128 or more would not fit in an int.
  const uint64_t count = countBytes[0] | (countBytes[1] << 8) | (countBytes[2] << 16) |
                         (static_cast<uint64_t>(countBytes[3]) << 24);
  // Two members need at most 4 + 2 * (16 + 259) = 554 bytes. In 64 bits even the largest count
  // cannot overflow.
  const uint64_t most = 4 + count * (kRecordFixedSize + kMaxNameLength);
  // Cannot wrap below zero, since the count was just read at that offset.
  const uint64_t left = file.size() - directoryOffset;
  const size_t wanted = static_cast<size_t>(std::min({most, left, kMaxDirectoryBytes}));
  std::vector<uint8_t> directory;
  try {
    directory.resize(wanted);
  } catch (const std::bad_alloc&) {
    return far_messages::kNoMemory;
  }
  const long got = file.readSome(directoryOffset, directory.data(), directory.size());
  // After a short read only the bytes received remain, so readMembers lists the whole records and
  // then reports the truncation.
  directory.resize(got > 0 ? static_cast<size_t>(got) : 0);
  file.close();
  TByteCursor cursor(directory.data(), directory.size());
  return readMembers(cursor);
}

const char* TFarArchive::extract(const std::string& archivePath, const std::string& targetPath,
                                 uint32_t offset, uint32_t size) {
  platform::TInputFile archive;
  if (!archive.open(archivePath)) return far_messages::kOpenArchive;
  platform::TAtomicFile target;
  if (!target.open(targetPath, true)) return far_messages::kOpenTarget;
  const char* message = nullptr;
  // A member that runs past the archive's end is never copied in part.
  if (static_cast<uint64_t>(offset) + size > archive.size()) message = far_messages::kExtractFailed;
  uint8_t block[kExtractBlock];
  uint32_t left = size;
  uint64_t at = offset;
  // 2500 bytes go out as 1000, 1000 and 500. A size of zero skips the loop and commits an empty
  // target.
  while (!message && left > 0) {
    const size_t want = std::min<size_t>(left, sizeof block);
    if (!archive.readAt(at, block, want)) {
      message = far_messages::kExtractFailed;
      break;
    }
    if (std::fwrite(block, 1, want, target.file()) != want) {
      message = far_messages::kExtractFailed;
      break;
    }
    left -= static_cast<uint32_t>(want);
    at += want;
  }
  archive.close();
  // A copy that stopped short is never put in place of the target.
  if (!message && !target.commit()) message = far_messages::kExtractFailed;
  return message;
}
