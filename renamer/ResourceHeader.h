// The header of a resource file extracted from a The Sims 2 package, read as far as the
// resource's own file name.
//
// All integers are unsigned 32-bit little-endian. When the first word is 0xFFFF0001 it is the
// version and the link count follows; otherwise the first word is the link count and the
// version is 0. Each link is group, instance, resource id (version 0xFFFF0001 only) and type.
// Then the item count and the item type ids. For the first item follow the block's class name,
// block id, block version, the embedded resource's class name, id and version, and last the
// resource's file name.
//
// Header strings carry a 7-bit variable-length length prefix (low seven bits first, the high
// bit set when another byte follows), so a string below 128 bytes has one length byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TByteCursor;

enum class THeaderStatus {
  Named,        // the first item is a renamed kind and its name was read (may be empty)
  NotResource,  // a short read, or a link or item count of 256 or more
  NoItems,      // a header with no items
  NoName,       // another first item type, or the name could not be read
};

struct TResourceHeader {
  static constexpr uint32_t kVersionMark = 0xFFFF0001u;
  static constexpr uint32_t kMaxCount = 256;  // link and item counts stay below this
  static constexpr size_t kMaxStringChars = 259;

  static constexpr uint32_t kGeometryType = 0xAC4F8687u;  // GMDC
  static constexpr uint32_t kTextureType = 0x1C4A276Cu;   // TXTR
  static constexpr uint32_t kImageType = 0xED534136u;     // LIFO

  uint32_t version = 0;
  uint32_t linkCount = 0;
  uint32_t itemCount = 0;
  uint32_t firstItemType = 0;
  std::string name;  // the resource's file name, at most 259 bytes of raw text
};

// True for the item type ids whose files are renamed.
bool isRenamedItemType(uint32_t typeId);

// Reads one header string: its length prefix and at most the first 259 bytes of its text (the
// rest is skipped). False, with the cursor's failed flag set, when it does not fit.
bool readHeaderString(TByteCursor& cursor, std::string& text);

// Reads the header from the start of a file's bytes.
THeaderStatus readResourceHeader(std::span<const uint8_t> bytes, TResourceHeader& header);
