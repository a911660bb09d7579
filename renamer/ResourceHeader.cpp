/*
 * Parses a resource header front to back through one cursor, stopping as soon as the outcome is
 * known. Counts are bounded and checked against the remaining bytes before anything is skipped.
 * The strings are read only when the first item type is a renamed one. On an early return the
 * header keeps the fields read so far, and callers may use firstItemType to tell why no name was
 * found.
 */
#include "renamer/ResourceHeader.h"

#include "model/ByteCursor.h"

bool isRenamedItemType(uint32_t typeId) {
  return typeId == TResourceHeader::kGeometryType || typeId == TResourceHeader::kTextureType ||
         typeId == TResourceHeader::kImageType;
}

namespace {

// The variable-length prefix: at most five bytes for a 32-bit length.
bool readLengthPrefix(TByteCursor& cursor, uint64_t& length) {
  length = 0;
  // Shifts run 0, 7, 14, 21, 28. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t byte = 0;
    if (!cursor.readU8(byte)) return false;
    // The fifth byte can set bits up to 34, hence the 64-bit length; a 32-bit one would drop them
    // and accept a wrong length.
    length |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return cursor.skip(cursor.remaining() + 1);  // a prefix longer than five bytes fails
}

}  // namespace

bool readHeaderString(TByteCursor& cursor, std::string& text) {
  uint64_t length = 0;
  if (!readLengthPrefix(cursor, length)) return false;
  if (!cursor.fits(length, 1)) return cursor.skip(cursor.remaining() + 1);  // fails the cursor
  const size_t n = static_cast<size_t>(length);
  // A length of 300 keeps 259 bytes and skips 41, so the cursor still ends just behind the string,
  // where the next field begins.
  const size_t kept = n < TResourceHeader::kMaxStringChars ? n : TResourceHeader::kMaxStringChars;
  return cursor.readString(text, kept) && cursor.skip(n - kept);
}

THeaderStatus readResourceHeader(std::span<const uint8_t> bytes, TResourceHeader& header) {
  header = TResourceHeader{};
  TByteCursor cursor(bytes);

  uint32_t first = 0;
  if (!cursor.readU32(first)) return THeaderStatus::NotResource;
  // The mark is far above kMaxCount, so it cannot be confused with a valid link count.
  if (first == TResourceHeader::kVersionMark) {
    header.version = first;
    if (!cursor.readU32(header.linkCount)) return THeaderStatus::NotResource;
  } else {
    header.linkCount = first;
  }
  if (header.linkCount >= TResourceHeader::kMaxCount) return THeaderStatus::NotResource;

  const uint32_t linkWords = header.version == TResourceHeader::kVersionMark ? 4 : 3;
  // A link takes 16 bytes with the version mark and 12 without. This check is what lets the result
  // of the following skip be ignored.
  if (!cursor.fits(header.linkCount, 4ull * linkWords)) return THeaderStatus::NotResource;
  cursor.skip(size_t{header.linkCount} * 4 * linkWords);

  if (!cursor.readU32(header.itemCount)) return THeaderStatus::NotResource;
  if (header.itemCount >= TResourceHeader::kMaxCount) return THeaderStatus::NotResource;
  if (!cursor.fits(header.itemCount, 4)) return THeaderStatus::NotResource;
  if (header.itemCount == 0) return THeaderStatus::NoItems;
  cursor.readU32(header.firstItemType);
  // Zero items have already returned, so the subtraction cannot wrap.
  cursor.skip(size_t{header.itemCount - 1} * 4);

  if (!isRenamedItemType(header.firstItemType)) return THeaderStatus::NoName;

  std::string blockClass, resourceClass;
  uint32_t blockId = 0, blockVersion = 0, resourceId = 0, resourceVersion = 0;
  // The chain follows the order of the fields in the file and stops at the first read that fails.
  const bool read = readHeaderString(cursor, blockClass) && cursor.readU32(blockId) &&
                    cursor.readU32(blockVersion) && readHeaderString(cursor, resourceClass) &&
                    cursor.readU32(resourceId) && cursor.readU32(resourceVersion) &&
                    readHeaderString(cursor, header.name);
  if (!read) {
    header.name.clear();
    return THeaderStatus::NoName;
  }
  return THeaderStatus::Named;
}
