#include "assets/FarArchive.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "model/ByteCursor.h"
#include "platform/FileIO.h"

namespace {

const char* const kExtensions[TFarArchive::kTypeCount] = {".bmp",     ".skn", ".bmf", ".far",
                                                          ".cmx.bcf", ".cmx", ".kfd", ".cfp"};

constexpr char kSignature[8] = {'f', 'a', 'r', '!', 'b', 'y', 'a', 'z'};
constexpr size_t kHeaderSize = 16;
// Size, stored size, offset and name length: the fixed part of a member record.
constexpr size_t kRecordFixedSize = 16;

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (lowerAscii(tail[i]) != lowerAscii(ending[i])) return false;
  }
  return true;
}

bool seekAbsolute(FILE* file, uint32_t offset) {
#if defined(_WIN32)
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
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

void TFarArchive::clear() {
  names_.clear();
  count_ = 0;
}

const char* TFarArchive::memberName(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return names_.name(index);
}

uint32_t TFarArchive::memberSize(int index) const {
  return (index >= 0 && index < count_) ? members_[static_cast<size_t>(index)].size : 0;
}

uint32_t TFarArchive::memberOffset(int index) const {
  return (index >= 0 && index < count_) ? members_[static_cast<size_t>(index)].offset : 0;
}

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

  std::string name;
  for (uint32_t i = 0; i < total; ++i) {
    uint32_t size = 0, storedSize = 0, offset = 0, nameLength = 0;
    if (!directory.readU32(size) || !directory.readU32(storedSize) || !directory.readU32(offset) ||
        !directory.readU32(nameLength)) {
      return far_messages::kUnexpected;
    }
    if (size != storedSize) return far_messages::kCompressed;
    if (nameLength > kMaxNameLength) return far_messages::kUnexpected;
    if (!directory.readString(name, nameLength)) return far_messages::kUnexpected;
    // The name is text: it ends at a NUL byte, as any C string would.
    const size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);

    const int type = typeOfName(name);
    if (type < 0) continue;
    const std::string_view extension = kExtensions[type];
    std::string encoded;
    encoded.reserve(4 + name.size());
    encoded += static_cast<char>('0' + type);
    encoded += "000";
    encoded.append(name, 0, name.size() - extension.size());
    if (static_cast<size_t>(count_) >= members_.size()) {
      try {
        members_.resize(members_.size() + 1);
      } catch (const std::bad_alloc&) {
        return far_messages::kNoMemory;
      }
    }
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
  clear();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return far_messages::kNotFound;

  // Only the header and the directory at the end are read, never the members' bytes.
  uint8_t headerBytes[kHeaderSize];
  const size_t headerRead = std::fread(headerBytes, 1, sizeof headerBytes, file);
  TByteCursor header(headerBytes, headerRead);
  uint32_t directoryOffset = 0;
  const char* message = readHeader(header, directoryOffset);
  std::vector<uint8_t> directory;
  if (!message) {
    if (!seekAbsolute(file, directoryOffset)) {
      message = far_messages::kUnexpected;
    } else {
      uint8_t chunk[65536];
      size_t n = 0;
      while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        directory.insert(directory.end(), chunk, chunk + n);
      }
    }
  }
  std::fclose(file);
  if (message) return message;
  TByteCursor cursor(directory.data(), directory.size());
  return readMembers(cursor);
}

const char* TFarArchive::extract(const std::string& archivePath, const std::string& targetPath,
                                 uint32_t offset, uint32_t size) {
  FILE* archive = std::fopen(archivePath.c_str(), "rb");
  if (!archive) return far_messages::kOpenArchive;
  platform::TAtomicFile target;
  if (!target.open(targetPath, true)) {
    std::fclose(archive);
    return far_messages::kOpenTarget;
  }
  const char* message = nullptr;
  if (!seekAbsolute(archive, offset)) message = far_messages::kExtractFailed;
  uint8_t block[kExtractBlock];
  uint32_t left = size;
  while (!message && left > 0) {
    const size_t want = std::min<size_t>(left, sizeof block);
    if (std::fread(block, 1, want, archive) != want) {
      message = far_messages::kExtractFailed;
      break;
    }
    if (std::fwrite(block, 1, want, target.file()) != want) {
      message = far_messages::kExtractFailed;
      break;
    }
    left -= static_cast<uint32_t>(want);
  }
  std::fclose(archive);
  // A copy that stopped short is never put in place of the target.
  if (!message && !target.commit()) message = far_messages::kExtractFailed;
  return message;
}
