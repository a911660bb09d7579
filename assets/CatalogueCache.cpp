// The FAR cache file "TavorinFARdata.fdf": what a scan found in each archive, kept while the
// archive's last-write time is unchanged, with the archives' cat and dog skeleton containers
// and the frame counts of the loose keyframe files.
#include <algorithm>
#include <cstring>

#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "platform/FileIO.h"

using E = TCatalogueEntry;

namespace {

bool readCacheString(TByteCursor& in, size_t keep, std::string& out) {
  uint16_t length = 0;
  if (!in.readU16(length) || length > in.remaining()) return false;
  const size_t kept = std::min<size_t>(length, keep);
  if (!in.readString(out, kept)) return false;
  return in.skip(length - kept);
}

// As readCacheString, but the kept text stays in the cursor's bytes.
bool cacheStringView(TByteCursor& in, size_t keep, std::string_view& out) {
  uint16_t length = 0;
  if (!in.readU16(length) || length > in.remaining()) return false;
  const size_t kept = std::min<size_t>(length, keep);
  out = std::string_view(reinterpret_cast<const char*>(in.data() + in.position()), kept);
  return in.skip(length);
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void putU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}
void putString(std::vector<uint8_t>& out, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 0xFFFF);
  putU16(out, static_cast<uint32_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
}

// A name of the catalogue's encoding: a type digit and three directory digits.
bool wellEncoded(std::string_view name) {
  if (name.size() < 5 || name[0] < '0' || name[0] > '7') return false;
  return name[1] >= '0' && name[1] <= '9' && name[2] >= '0' && name[2] <= '9' && name[3] >= '0' &&
         name[3] <= '9';
}

// 32-bit FNV-1a: a change of any one byte always changes it.
uint32_t checksum(const uint8_t* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// Right before the loose files' block, the checks of the rest:
//   "TCHK", a checksum of the file up to "TCHK" (the archive records and the entry blocks), a
//   checksum of the skeleton trailer (all of it), the offset of "TCHK" from the start of the
//   file (32-bit), "TCHK".
// The loose files' block has a checksum of its own. A file whose records or trailer fail their
// check, or that has no checks (a file of an earlier version), is not used at all.
constexpr char kCheckTag[4] = {'T', 'C', 'H', 'K'};
constexpr size_t kCheckBlockSize = 4 + 4 + 4 + 4 + 4;

void putAt(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

constexpr size_t kCachePathKeep = 279;
constexpr size_t kCacheCommentKeep = 99;
// The smallest entry of an entry block: two empty strings, the record length and 19 bytes.
constexpr size_t kSmallestCachedEntry = 2 + 2 + 2 + 19;

}  // namespace

void TFileCatalogue::readCacheFile() {
  cacheLoaded_ = true;
  cached_.clear();
  looseCached_.clear();
  looseBlockEnd_ = 0;
  cacheBytes_.clear();
  const std::string path = cachePath();
  if (path.empty() ||
      platform::readFileBounded(path, kCacheFileBound, cacheBytes_) != platform::TReadStatus::kOk) {
    cacheBytes_.clear();
    return;
  }
  parseCacheRecords();
}

void TFileCatalogue::useCacheBytes(std::span<const uint8_t> bytes) {
  cacheLoaded_ = true;
  cacheBytes_.assign(bytes.begin(), bytes.end());
  parseCacheRecords();
}

void TFileCatalogue::parseCacheRecords() {
  cached_.clear();
  looseCached_.clear();
  looseBlockEnd_ = 0;
  TByteCursor in(cacheBytes_.data(), cacheBytes_.size());
  uint16_t count = 0;
  if (!in.readU16(count)) return;
  // Each record is at least an empty path and three 32-bit values.
  if (!in.fits(count, 2 + 12)) return;
  // Without the skeleton containers an archive taken from the cache would leave the pets on
  // the adult skeleton: a cache that does not list them is not used.
  std::vector<std::vector<TCachedSkeleton>> pets;
  size_t trailerStart = 0;
  if (!readSkeletonTrailer(count, pets, trailerStart)) return;
  size_t checkAt = 0;
  uint32_t records = 0, trailer = 0;
  if (!findCacheChecks(cacheBytes_, trailerStart, checkAt, records, trailer) ||
      checksum(cacheBytes_.data(), checkAt) != records ||
      checksum(cacheBytes_.data() + trailerStart, cacheBytes_.size() - trailerStart) != trailer) {
    return;
  }
  // The loose files' block is read by the next walk, alongside it.
  looseBlockEnd_ = trailerStart;
  for (int a = 0; a < count && a < kMaxArchives; ++a) {
    TCachedArchive record;
    if (!readCacheString(in, kCachePathKeep, record.path) || !in.readU32(record.lastWrite) ||
        !in.readU32(record.entryCount) || !in.readU32(record.blockOffset)) {
      return;  // the records read in full stay usable
    }
    record.skeletons = std::move(pets[static_cast<size_t>(a)]);
    if (record.blockOffset > cacheBytes_.size()) continue;
    TByteCursor block(cacheBytes_.data(), cacheBytes_.size());
    block.seek(record.blockOffset);
    if (!block.fits(record.entryCount, kSmallestCachedEntry)) continue;
    cached_.push_back(std::move(record));
  }
}

bool TFileCatalogue::useCachedArchive(int fileIndex, const std::string& path, uint32_t lastWrite) {
  const TCachedArchive* record = nullptr;
  for (const TCachedArchive& r : cached_) {
    if (r.path == path && r.lastWrite == lastWrite) {
      record = &r;
      break;
    }
  }
  if (!record) return false;
  if (archiveNames_.count() + static_cast<int64_t>(record->entryCount) > kMaxNames ||
      entryCount() + static_cast<int64_t>(record->entryCount) > kMaxEntries) {
    return false;
  }

  // The whole block is checked before anything of it is taken. The names and comments stay
  // in the cache bytes; each record is read again when it is taken.
  struct Item {
    std::string_view name;
    std::string_view comment;
    std::span<const uint8_t> record;
  };
  std::vector<Item> items;
  items.reserve(record->entryCount);
  TByteCursor in(cacheBytes_.data(), cacheBytes_.size());
  if (!in.seek(record->blockOffset)) return false;
  size_t recordBytes = 0;
  for (uint32_t i = 0; i < record->entryCount; ++i) {
    Item item;
    uint16_t length = 0;
    if (!cacheStringView(in, kCachePathKeep, item.name) ||
        !cacheStringView(in, kCacheCommentKeep, item.comment) || !in.readU16(length) ||
        length < 19 || length > in.remaining()) {
      return false;
    }
    item.record = std::span<const uint8_t>(in.data() + in.position(), length);
    if (!TCatalogueEntry::wellPacked(item.record)) return false;
    in.skip(length);
    const uint8_t kind = item.record[0] & E::kKindMask;
    const int32_t bodyId = static_cast<int32_t>(getU32(item.record.data() + 3));
    if (!wellEncoded(item.name) || kind < E::kKindMesh || kind > E::kKindKeyframe) return false;
    if ((kind == E::kKindSkill) != (length > 19)) return false;
    if (bodyId >= 1000 && kind <= E::kKindTexture && item.comment.empty()) return false;
    recordBytes += 1 + length;
    items.push_back(item);
  }

  TCustomTable custom(customNames_, customLower_);
  // Each name's size and offset goes in at the name's index, as the names are added; the
  // list ends at the last name added.
  const size_t hadSizes = archiveNameSizes_.size();
  archiveNameSizes_.resize(
      std::max(hadSizes, static_cast<size_t>(archiveNames_.count()) + items.size()));
  size_t endSizes = hadSizes;
  entryOffsets_.reserve(entryOffsets_.size() + items.size());
  entryBytes_.reserve(entryBytes_.size() + recordBytes);
  TCatalogueEntry entry;
  for (const Item& item : items) {
    const int name = archiveNames_.add(item.name);
    if (name < 0) break;
    endSizes = static_cast<size_t>(name) + 1;
    const uint8_t* packed = item.record.data();
    const size_t length = item.record.size();
    archiveNameSizes_[static_cast<size_t>(name)] = {getU32(packed + 11), getU32(packed + 15)};
    if (item.comment.empty() && !current_ && entryCount() < kMaxEntries) {
      // An entry without a custom name: its record is the one the entry table would pack,
      // with the archive's file index and the name's index of this scan.
      const size_t at = entryBytes_.size();
      entryOffsets_.push_back(static_cast<uint32_t>(at));
      entryBytes_.resize(at + 1 + length);
      uint8_t* stored = entryBytes_.data() + at;
      stored[0] = static_cast<uint8_t>(length);
      std::memcpy(stored + 1, packed, length);
      stored[1 + 7] = static_cast<uint8_t>((fileIndex >> 8) & 0xFF);
      stored[1 + 8] = static_cast<uint8_t>(fileIndex & 0xFF);
      stored[1 + 9] = static_cast<uint8_t>((name >> 8) & 0xFF);
      stored[1 + 10] = static_cast<uint8_t>(name & 0xFF);
      continue;
    }
    entry.readPacked(item.record);
    if (!item.comment.empty()) {
      const int index = custom.findOrAdd(item.comment);
      if (entry.bodyId >= 1000 && entry.kind() <= E::kKindTexture) {
        entry.bodyId = index >= 0 ? 1000 + index : -1;
      }
    }
    entry.file = fileIndex;
    entry.archiveName = name;
    addEntry(entry);
  }
  archiveNameSizes_.resize(endSizes);
  return true;
}

bool TFileCatalogue::writeCache() {
  const std::string path = cachePath();
  if (path.empty() || !ready_) return false;
  std::vector<const TArchiveBook*> books;
  for (const TArchiveBook& book : archives_) {
    if (book.firstEntry >= 0) books.push_back(&book);
  }
  std::vector<uint8_t> head;
  std::vector<uint8_t> blocks;
  putU16(head, static_cast<uint32_t>(books.size()));
  std::vector<size_t> offsetAt;
  for (const TArchiveBook* book : books) {
    putString(head, loosePath(book->fileIndex));
    putU32(head, book->lastWrite);
    putU32(head, static_cast<uint32_t>(book->entryCount));
    offsetAt.push_back(head.size());
    putU32(head, 0);
  }
  std::vector<uint8_t> packed;
  for (size_t b = 0; b < books.size(); ++b) {
    const uint32_t blockOffset = static_cast<uint32_t>(head.size() + blocks.size());
    for (int k = 0; k < 4; ++k)
      head[offsetAt[b] + k] = static_cast<uint8_t>(blockOffset >> (8 * k));
    for (int i = books[b]->firstEntry; i < books[b]->firstEntry + books[b]->entryCount; ++i) {
      const TCatalogueEntry* e = entry(i);
      if (!e) continue;
      const char* name = archiveNames_.name(e->archiveName);
      putString(blocks, name ? name : "");
      const char* comment = e->bodyId >= 1000 && e->kind() <= E::kKindTexture
                                ? customNames_.name(e->bodyId - 1000)
                                : nullptr;
      putString(blocks, comment ? comment : "");
      packed.clear();
      e->appendPacked(packed);
      putU16(blocks, static_cast<uint32_t>(packed.size()));
      blocks.insert(blocks.end(), packed.begin(), packed.end());
    }
  }
  head.insert(head.end(), blocks.begin(), blocks.end());
  const size_t checkAt = head.size();
  head.insert(head.end(), kCheckTag, kCheckTag + 4);
  putU32(head, 0);
  putU32(head, 0);
  putU32(head, static_cast<uint32_t>(checkAt));
  head.insert(head.end(), kCheckTag, kCheckTag + 4);
  appendLooseBlock(head);
  appendSkeletonTrailer(books, head);
  sealCacheBytes(head);
  if (!platform::writeFileAtomic(path, head.data(), head.size())) return false;
  cacheBytes_ = std::move(head);
  cacheLoaded_ = true;
  parseCacheRecords();
  return true;
}

// The cache file ends with the cat and dog skeleton containers of its archives, which the
// entry blocks do not hold (readers of the blocks alone pass over it):
//   "TSKL", count N (16-bit), N x (archive record index (16-bit), member name (string),
//   size (32-bit), offset (32-bit)), the offset of "TSKL" from the start of the file
//   (32-bit), "TSKL".
namespace {
constexpr char kSkeletonTag[4] = {'T', 'S', 'K', 'L'};
}  // namespace

void TFileCatalogue::appendSkeletonTrailer(const std::vector<const TArchiveBook*>& books,
                                           std::vector<uint8_t>& out) const {
  const uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), kSkeletonTag, kSkeletonTag + 4);
  const size_t countAt = out.size();
  putU16(out, 0);
  uint32_t count = 0;
  for (size_t b = 0; b < books.size(); ++b) {
    for (const int name : books[b]->skeletonNames) {
      const char* text = archiveNames_.name(name);
      if (!text || static_cast<size_t>(name) >= archiveNameSizes_.size() || count == 0xFFFF) {
        continue;
      }
      putU16(out, static_cast<uint32_t>(b));
      putString(out, text);
      putU32(out, archiveNameSizes_[static_cast<size_t>(name)].first);
      putU32(out, archiveNameSizes_[static_cast<size_t>(name)].second);
      ++count;
    }
  }
  out[countAt] = static_cast<uint8_t>(count & 0xFF);
  out[countAt + 1] = static_cast<uint8_t>(count >> 8);
  putU32(out, start);
  out.insert(out.end(), kSkeletonTag, kSkeletonTag + 4);
}

bool TFileCatalogue::readSkeletonTrailer(size_t records,
                                         std::vector<std::vector<TCachedSkeleton>>& out,
                                         size_t& trailerStart) const {
  out.assign(records, {});
  const size_t size = cacheBytes_.size();
  // The smallest trailer: the two tags, a count and the offset.
  if (size < 14 || std::memcmp(cacheBytes_.data() + size - 4, kSkeletonTag, 4) != 0) return false;
  TByteCursor in(cacheBytes_.data(), size - 4);
  uint32_t start = 0;
  if (!in.seek(size - 8) || !in.readU32(start) || start > size - 8 - 6) return false;
  TByteCursor trailer(cacheBytes_.data(), size - 8);
  uint16_t count = 0;
  if (!trailer.seek(start) || !trailer.skip(4) ||
      std::memcmp(cacheBytes_.data() + start, kSkeletonTag, 4) != 0 || !trailer.readU16(count) ||
      !trailer.fits(count, 2 + 2 + 8)) {
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t record = 0;
    TCachedSkeleton skeleton;
    if (!trailer.readU16(record) || !readCacheString(trailer, kCachePathKeep, skeleton.name) ||
        !trailer.readU32(skeleton.size) || !trailer.readU32(skeleton.offset) || record >= records ||
        !wellEncoded(skeleton.name) || skeleton.name[0] != '4') {
      return false;
    }
    out[record].push_back(std::move(skeleton));
  }
  trailerStart = start;
  return trailer.atEnd();
}

// Before the skeleton trailer, what the loose keyframe files gave when they were last read
// (readers of the blocks alone and of the skeleton trailer pass over it):
//   "TLSE", count N (32-bit), N x (path (string), size (64-bit), last-write time in
//   nanoseconds (64-bit), frame count (32-bit)), a checksum of the block up to here (32-bit
//   FNV-1a), the offset of "TLSE" from the start of the file (32-bit), "TLSE".
// A block that is damaged in any way is not used: those files are read again.
namespace {
constexpr char kLooseTag[4] = {'T', 'L', 'S', 'E'};
// The smallest record: an empty path, the two stamps and the count.
constexpr size_t kSmallestLooseRecord = 2 + 8 + 8 + 4;
}  // namespace

void TFileCatalogue::appendLooseBlock(std::vector<uint8_t>& out) const {
  const uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), kLooseTag, kLooseTag + 4);
  const size_t countAt = out.size();
  putU32(out, 0);
  uint32_t count = 0;
  for (const TLooseFact& fact : looseFacts_) {
    if (fact.path.empty() || fact.path.size() > 0xFFFF) continue;
    putString(out, fact.path);
    putU32(out, static_cast<uint32_t>(fact.stamp.size));
    putU32(out, static_cast<uint32_t>(fact.stamp.size >> 32));
    const uint64_t time = static_cast<uint64_t>(fact.stamp.lastWrite);
    putU32(out, static_cast<uint32_t>(time));
    putU32(out, static_cast<uint32_t>(time >> 32));
    putU32(out, static_cast<uint32_t>(fact.frameCount));
    ++count;
  }
  for (int k = 0; k < 4; ++k) out[countAt + k] = static_cast<uint8_t>(count >> (8 * k));
  putU32(out, checksum(out.data() + start, out.size() - start));
  putU32(out, start);
  out.insert(out.end(), kLooseTag, kLooseTag + 4);
}

void TFileCatalogue::readLooseBlock(size_t trailerStart) {
  looseCached_.clear();
  // The block's end: its offset and its closing tag, right before the skeleton trailer.
  if (trailerStart < 8 + 12 ||
      std::memcmp(cacheBytes_.data() + trailerStart - 4, kLooseTag, 4) != 0) {
    return;
  }
  const size_t end = trailerStart - 12;
  TByteCursor tail(cacheBytes_.data(), trailerStart);
  uint32_t sum = 0, start = 0;
  if (!tail.seek(end) || !tail.readU32(sum) || !tail.readU32(start) || start > end - 8 ||
      checksum(cacheBytes_.data() + start, end - start) != sum) {
    return;
  }
  TByteCursor in(cacheBytes_.data(), end);
  uint32_t count = 0;
  if (!in.seek(start) || std::memcmp(cacheBytes_.data() + start, kLooseTag, 4) != 0 ||
      !in.skip(4) || !in.readU32(count) || !in.fits(count, kSmallestLooseRecord)) {
    return;
  }
  decltype(looseCached_) facts;
  facts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view path;
    TLooseFact fact;
    uint32_t sizeLow = 0, sizeHigh = 0, timeLow = 0, timeHigh = 0, frames = 0;
    if (!cacheStringView(in, 0xFFFF, path) || !in.readU32(sizeLow) || !in.readU32(sizeHigh) ||
        !in.readU32(timeLow) || !in.readU32(timeHigh) || !in.readU32(frames)) {
      return;
    }
    fact.stamp.size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    fact.stamp.lastWrite = static_cast<int64_t>((static_cast<uint64_t>(timeHigh) << 32) | timeLow);
    fact.frameCount = static_cast<int32_t>(frames);
    facts.insert_or_assign(path, fact);
  }
  if (!in.atEnd()) return;
  looseCached_ = std::move(facts);
}

void TFileCatalogue::loadCachedSkeletons(int fileIndex, const std::string& path, uint32_t lastWrite,
                                         TSkeletonList& skeletons, TSkeletonRegistrar* registrar) {
  const TCachedArchive* record = nullptr;
  for (const TCachedArchive& r : cached_) {
    if (r.path == path && r.lastWrite == lastWrite) {
      record = &r;
      break;
    }
  }
  if (!record) return;
  const int firstName = archiveNames_.count();
  for (const TCachedSkeleton& skeleton : record->skeletons) {
    const int name = archiveNames_.add(skeleton.name);
    if (name < 0) break;
    archiveNameSizes_.resize(static_cast<size_t>(name) + 1);
    archiveNameSizes_[static_cast<size_t>(name)] = {skeleton.size, skeleton.offset};
    classifyItem(0, fileIndex, name, firstName, skeletons, registrar);
  }
  closeArchive();
}

bool TFileCatalogue::findCacheChecks(std::span<const uint8_t> bytes, size_t trailerStart,
                                     size_t& checkAt, uint32_t& records, uint32_t& trailer) {
  // The loose files' block ends at the trailer with its start and its tag; the checks end where
  // it starts.
  if (trailerStart < 8 || trailerStart > bytes.size() ||
      std::memcmp(bytes.data() + trailerStart - 4, kLooseTag, 4) != 0) {
    return false;
  }
  const size_t looseStart = getU32(bytes.data() + trailerStart - 8);
  if (looseStart < kCheckBlockSize || looseStart > trailerStart - 8) return false;
  const uint8_t* block = bytes.data() + looseStart - kCheckBlockSize;
  if (std::memcmp(block, kCheckTag, 4) != 0 || std::memcmp(block + 16, kCheckTag, 4) != 0 ||
      getU32(block + 12) != looseStart - kCheckBlockSize) {
    return false;
  }
  checkAt = looseStart - kCheckBlockSize;
  records = getU32(block + 4);
  trailer = getU32(block + 8);
  return true;
}

bool TFileCatalogue::sealCacheBytes(std::vector<uint8_t>& bytes) {
  // The trailer's start, as its last eight bytes give it.
  const size_t size = bytes.size();
  if (size < 8 + 14 || std::memcmp(bytes.data() + size - 4, kSkeletonTag, 4) != 0) return false;
  const size_t trailerStart = getU32(bytes.data() + size - 8);
  size_t checkAt = 0;
  uint32_t records = 0, trailer = 0;
  if (trailerStart > size - 8 || !findCacheChecks(bytes, trailerStart, checkAt, records, trailer)) {
    return false;
  }
  putAt(bytes, checkAt + 4, checksum(bytes.data(), checkAt));
  putAt(bytes, checkAt + 8, checksum(bytes.data() + trailerStart, size - trailerStart));
  return true;
}
