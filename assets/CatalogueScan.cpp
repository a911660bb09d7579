// Scanning: the walk of the search paths, the three passes over the names, the archives (read
// or taken from the FAR cache file), skills and keyframe files, and the explanations of why.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <utility>

#include "animation/BcfReader.h"
#include "animation/ContainerSkeleton.h"
#include "animation/SkillHeader.h"
#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using E = TCatalogueEntry;

namespace {

using platform::lowerAscii;

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

using platform::endsNoCase;
using platform::startsNoCase;

// The last-write time in whole seconds (towards zero), as the cache file keeps it for archives.
uint32_t lastWriteSeconds(int64_t nanoseconds) {
  return static_cast<uint32_t>(nanoseconds / 1000000000);
}

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, 1900 + local.tm_year);
  return text;
}

// The first non-empty line of a keyframe file gives its frame count: "KeyFrame a b count".
// complete is set when that line ends before the bytes do (so more bytes cannot change it).
int keyframeCount(std::span<const uint8_t> bytes, bool* complete = nullptr) {
  TByteCursor text(bytes);
  TTokenLine line;
  const int tokens = line.readNonEmptyLine(text, ' ');
  if (complete) {
    // A line ends at a control character other than a tab; the end of the bytes ends it too.
    const size_t end = text.position();
    *complete = tokens >= 0 && end > 0 && bytes[end - 1] < 32 && bytes[end - 1] != '\t';
  }
  if (tokens != 4) return 0;
  if (!platform::equalsNoCase(line.token(0), "KeyFrame")) return 0;
  return line.tokenInt(3);
}

constexpr size_t kKeyframePrefix = 4096;
// The first line of a keyframe file is looked for in this much of it, never more.
constexpr size_t kKeyframeHeadBound = 65536;

// The frame count of a keyframe file: its first line is in the first read of nearly every
// file, however long the file; only a file whose first line goes on past that read is read
// further, up to the bound.
int looseKeyframeCount(const std::string& path) {
  uint8_t head[kKeyframePrefix];
  const long n = platform::readFileStart(path, head, sizeof head);
  if (n < 0) return 0;
  bool complete = false;
  const int count =
      keyframeCount(std::span<const uint8_t>(head, static_cast<size_t>(n)), &complete);
  if (static_cast<size_t>(n) < sizeof head || complete) return count;
  std::vector<uint8_t> bytes(kKeyframeHeadBound);
  const long more = platform::readFileStart(path, bytes.data(), bytes.size());
  if (more < 0) return 0;
  return keyframeCount(std::span<const uint8_t>(bytes.data(), static_cast<size_t>(more)));
}

// The most a file of the type is read while scanning: skill containers within their
// formats' bounds, other files within the bound of any game file.
uint64_t readBound(int type) {
  switch (type) {
    case 4:
      return TBcfReader::kFileBound;
    case 5:
      return kSkillTextFileBound;
    default:
      return platform::kGameFileBound;
  }
}

// Archives and keyframe files are stamped as their folder is listed: the cache trusts what it
// kept of them only while their stamps are unchanged.
bool stampedType(std::string_view name) {
  const int type = TFarArchive::typeOfName(name);
  return type == 3 || type == 6;
}

// The listing of a folder the walk has found, with what the walk needs of it: the type of each
// item (-1 for none), the order of the items (the order the game's file system lists them,
// without regard to case), and the paths of the keyframe files with the frame counts the cache
// holds for them while their stamps are unchanged. One listing serves every folder of a walk,
// which keeps its buffers.
struct TFolderListing {
  struct TKeyframe {
    uint32_t item = 0;
    std::string path;
    bool cached = false;
    int32_t frameCount = 0;
  };
  // The cache's frame count of a stamped file; false when the cache does not have it.
  using TCachedCount =
      std::function<bool(const std::string& path, const platform::TFileStamp& stamp, int32_t&)>;

  TCachedCount cachedCount;
  platform::TFolderList list;
  std::vector<int8_t> types;
  std::vector<uint32_t> order;
  // In the order of the items.
  std::vector<TKeyframe> keyframes;

  void read(const std::string& folder) {
    list.read(folder, stampedType);
    keyframes.clear();
    types.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      types[i] = static_cast<int8_t>(list.isFolder(i) ? -1 : TFarArchive::typeOfName(list.name(i)));
    }
    sortItems();
    for (const uint32_t i : order) {
      if (types[i] != 6 || list.isOther(i)) continue;
      TKeyframe& keyframe = keyframes.emplace_back();
      keyframe.item = i;
      keyframe.path.reserve(folder.size() + 1 + list.item(i).length);
      keyframe.path.assign(folder);
      keyframe.path += static_cast<char>(fs::path::preferred_separator);
      keyframe.path.append(list.name(i));
      const platform::TFolderList::TItem& item = list.item(i);
      keyframe.cached = item.stamped && cachedCount &&
                        cachedCount(keyframe.path, item.stamp, keyframe.frameCount);
    }
  }

 private:
  void sortItems() {
    order.clear();
    // The names in lower case, back to back as the list holds them.
    if (list.size() == 0) return;
    std::string lowerNames;
    lowerNames.reserve(list.item(list.size() - 1).start + list.item(list.size() - 1).length);
    // The sort key of an item: the first 16 bytes of its lower-case name, big-endian, so that
    // most comparisons are of two integers.
    struct TSortKey {
      uint64_t high, low;
      uint32_t index;
    };
    std::vector<TSortKey> keys;
    keys.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string_view name = list.name(i);
      const size_t at = lowerNames.size();
      lowerNames.append(name);
      for (size_t k = at; k < lowerNames.size(); ++k) lowerNames[k] = lowerAscii(lowerNames[k]);
      if (name.empty() || name[0] == '.') continue;
      // Names hold no NUL, so a shorter name's zero padding sorts it first, as compare does.
      TSortKey key{0, 0, static_cast<uint32_t>(i)};
      for (size_t k = 0; k < 16; ++k) {
        const uint64_t byte = k < name.size() ? static_cast<unsigned char>(lowerNames[at + k]) : 0;
        (k < 8 ? key.high : key.low) |= byte << (8 * (7 - k % 8));
      }
      keys.push_back(key);
    }
    const auto lowerName = [&](uint32_t i) {
      return std::string_view(lowerNames).substr(list.item(i).start, list.item(i).length);
    };
    // Equal in lower case: the names themselves decide.
    std::sort(keys.begin(), keys.end(), [&](const TSortKey& a, const TSortKey& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      const int byLower = lowerName(a.index).compare(lowerName(b.index));
      if (byLower != 0) return byLower < 0;
      return list.name(a.index) < list.name(b.index);
    });
    order.resize(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) order[k] = keys[k].index;
  }
};

constexpr int kCountNotRead = -1000000;

// The passes that do something with an item of this type: 0 skill containers (skeletons),
// 1 all but textures, 2 textures.
bool dueInPass(int pass, int type) {
  return pass == 0 ? type == 4 : pass == 1 ? type >= 1 && type <= 7 : type == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reload

void TFileCatalogue::reload(TSkeletonList& skeletons, TSkeletonRegistrar* registrar) {
  clearLists();
  if (!cacheLoaded_) readCacheFile();
  for (const std::string& path : searchPaths_) {
    if (directories_.size() >= static_cast<size_t>(kMaxDirectories)) {
      logf("Not scanned (directory 1000 or beyond): %s", path.c_str());
      continue;
    }
    if (directoryIndex_.emplace(platform::folderKey(path), directoryCount()).second) {
      directories_.push_back(path);
    }
  }
  log(localTimeText().c_str());
  walkDirectories();
  for (int i = 0; i < fileNames_.count(); ++i) {
    const char* name = fileNames_.name(i);
    if (name && name[0] == '7') looseCfp_.emplace(lowered(name), i);
  }
  readKeyframeCounts();
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < fileNames_.count(); ++i)
      classifyItem(pass, i, -1, -1, skeletons, registrar);
  }
  keyframeCounts_.clear();
  closeArchive();
  std::vector<uint8_t>().swap(prefetched_);
  if (leftOut_ > 0) {
    logf(
        "Not catalogued: %d files and archive members (the catalogue holds at most %d names and "
        "%d entries)",
        leftOut_, kMaxNames, kMaxEntries);
  }
  ready_ = true;
}

void TFileCatalogue::readKeyframeCounts() {
  keyframeCounts_.assign(static_cast<size_t>(fileNames_.count()), kCountNotRead);
  // The walk found what the cache file holds of each file (see walkDirectories); the others
  // are read now.
  looseFacts_.assign(looseKeyframes_.size(), {});
  for (size_t f = 0; f < looseKeyframes_.size(); ++f) {
    TLooseFile& file = looseKeyframes_[f];
    TLooseFact& fact = looseFacts_[f];
    fact.stamp = file.stamp;
    fact.frameCount = file.cached ? file.frameCount : looseKeyframeCount(file.path);
    keyframeCounts_[static_cast<size_t>(file.fileIndex)] = fact.frameCount;
    // The next cache file keeps the files whose stamps were taken.
    if (file.cached || file.stamped) fact.path = std::move(file.path);
  }
}

int TFileCatalogue::keyframeCountOf(int fileIndex) const {
  if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= keyframeCounts_.size()) {
    return kCountNotRead;
  }
  return keyframeCounts_[static_cast<size_t>(fileIndex)];
}

TDirectoryClass TFileCatalogue::directoryClassOf(int fileIndex) const {
  const char* name = fileNames_.name(fileIndex);
  if (!name || std::strlen(name) < 4) return {};
  const int dir = (name[1] - '0') * 100 + (name[2] - '0') * 10 + (name[3] - '0');
  if (dir < 0 || static_cast<size_t>(dir) >= directoryClasses_.size()) return {};
  return directoryClasses_[static_cast<size_t>(dir)];
}

void TFileCatalogue::walkDirectories() {
  // Listing a folder stamps its archives and keyframe files too. A file of the cache file with
  // the size and last-write time it had then is not read again. The stamp is taken as the
  // folder is listed, before any read, so a file written during the scan is read next time.
  // The cache file's loose block is read with the first walk that uses the cache.
  if (useCache_ && looseBlockEnd_ != 0) readLooseBlock(std::exchange(looseBlockEnd_, 0));
  TFolderListing job;
  if (useCache_ && !looseCached_.empty()) {
    job.cachedCount = [this](const std::string& path, const platform::TFileStamp& stamp,
                             int32_t& frameCount) {
      const auto found = looseCached_.find(path);
      if (found == looseCached_.end() || !(found->second.stamp == stamp)) return false;
      frameCount = found->second.frameCount;
      return true;
    };
  }
  std::string folder, path, encoded;
  for (size_t d = 0; d < directories_.size(); ++d) {
    folder.assign(directories_[d]);
    directoryClasses_.push_back(catalogue_rules::classifyDirectory(folder));
    job.read(folder);
    const platform::TFolderList& list = job.list;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(d) % 1000);
    size_t nextKeyframe = 0;
    for (const uint32_t i : job.order) {
      const std::string_view name = list.name(i);
      TFolderListing::TKeyframe* keyframe = nullptr;
      if (nextKeyframe < job.keyframes.size() && job.keyframes[nextKeyframe].item == i) {
        keyframe = &job.keyframes[nextKeyframe++];
      }
      // The item's path, built only when it is wanted.
      bool built = false;
      const auto itemPath = [&]() -> const std::string& {
        if (!built) {
          path.assign(folder);
          path += static_cast<char>(fs::path::preferred_separator);
          path.append(name);
          built = true;
        }
        return path;
      };
      if (list.isFolder(i)) {
        if (directoryIndex_.count(platform::folderKey(itemPath()))) continue;
        if (directories_.size() >= static_cast<size_t>(kMaxDirectories)) {
          logf("Not scanned (directory 1000 or beyond): %s", path.c_str());
          beginTrace(path, "", -1, -1, TDirectoryClass());
          trace(
              "the folder would be directory 1000 or beyond; directory numbers have three "
              "digits, so it is not scanned");
          endTrace("not scanned");
          continue;
        }
        directoryIndex_.emplace(platform::folderKey(path), directoryCount());
        directories_.push_back(path);
        continue;
      }
      const int type = job.types[i];
      if (list.isOther(i) && type >= 0) {
        // A FIFO, device or socket named like a game file, or a link to no file: never opened.
        logf("Not catalogued (not a regular file): %s", itemPath().c_str());
        if (beginTrace(path, "", type, static_cast<int>(d), directoryClasses_[d])) {
          trace("not a regular file (a FIFO, device, socket, or a link that leads to no file)");
          endTrace("not catalogued");
        }
        continue;
      }
      if (type < 0) {
        if (explanations_ &&
            beginTrace(itemPath(), "", -1, static_cast<int>(d), directoryClasses_[d])) {
          trace(
              "the extension is none of .bmp .skn .bmf .far .cmx.bcf .cmx .kfd .cfp (type "
              "\"Unknown\")");
          endTrace("ignored");
        }
        continue;
      }
      if (fileNames_.count() >= kMaxNames) {
        ++leftOut_;
        logf("Not catalogued (too many files): %s", itemPath().c_str());
        if (beginTrace(path, "", type, static_cast<int>(d), directoryClasses_[d])) {
          trace("the catalogue holds " + std::to_string(kMaxNames) + " file names already");
          endTrace("left out: the catalogue is full");
        }
        continue;
      }
      const size_t extension = std::strlen(TFarArchive::extensionOfType(type));
      encoded.assign(1, static_cast<char>('0' + type));
      encoded += digits;
      encoded.append(name.substr(0, name.size() - extension));
      const int index = fileNames_.add(encoded);
      if (index < 0) continue;
      leafSpans_.resize(static_cast<size_t>(index) + 1);
      leafSpans_[static_cast<size_t>(index)] = {static_cast<uint32_t>(leafText_.size()),
                                                static_cast<uint32_t>(name.size())};
      leafText_.append(name);
      if (explanations_ &&
          beginTrace(itemPath(), "", type, static_cast<int>(d), directoryClasses_[d])) {
        traced_[key(index, -1)] = explanations_->size() - 1;
        current_ = nullptr;
      }
      const platform::TFolderList::TItem& item = list.item(i);
      if (type == 6 && keyframe) {
        TLooseFile file;
        file.fileIndex = index;
        file.path = std::move(keyframe->path);
        file.stamped = item.stamped;
        file.stamp = item.stamp;
        file.cached = keyframe->cached;
        file.frameCount = keyframe->frameCount;
        looseKeyframes_.push_back(std::move(file));
      }
      if (type == 3 && archives_.size() < static_cast<size_t>(kMaxArchives)) {
        const uint32_t lastWrite = item.stamped ? lastWriteSeconds(item.stamp.lastWrite) : 0;
        archiveOfFile_[index] = static_cast<int>(archives_.size());
        archives_.push_back({index, -1, 0, lastWrite, {}});
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The passes

void TFileCatalogue::closeArchive() const {
  openArchive_.close();
  openArchiveFile_ = -1;
  openArchiveSize_ = 0;
  prefetchRuns_.clear();
  prefetched_.clear();
}

namespace {
// Members closer than this are read in one run (the bytes between are read and dropped).
constexpr uint64_t kPrefetchGap = 4096;
// No run is longer than this, and no more than kPrefetchTotal bytes are read ahead for one
// archive: members beyond are read one by one.
constexpr uint64_t kPrefetchRunBound = 1 << 20;
constexpr uint64_t kPrefetchTotal = 16 << 20;

// The bytes [offset, offset + size) when one of the runs holds them all, else nullptr.
const uint8_t* inRuns(const auto& runs, const std::vector<uint8_t>& bytes, uint64_t offset,
                      uint64_t size) {
  const auto run = std::upper_bound(runs.begin(), runs.end(), offset,
                                    [](uint64_t at, const auto& r) { return at < r.start; });
  if (run == runs.begin()) return nullptr;
  const auto& r = *(run - 1);
  if (offset + size > r.start + r.length) return nullptr;
  return bytes.data() + r.at + (offset - r.start);
}
}  // namespace

void TFileCatalogue::prefetchMembers(int fileIndex, int firstName, int endName) {
  closeArchive();
  if (!openArchive_.open(loosePath(fileIndex))) return;
  openArchiveFile_ = fileIndex;
  openArchiveSize_ = openArchive_.size();
  // What the passes read: skill containers whole, the first lines of keyframe files.
  std::vector<std::pair<uint64_t, uint64_t>> wanted;
  for (int n = firstName; n < endName; ++n) {
    const char* name = archiveNames_.name(n);
    if (!name || static_cast<size_t>(n) >= archiveNameSizes_.size()) continue;
    const int type = name[0] - '0';
    if (type < 4 || type > 6) continue;
    const auto [size, offset] = archiveNameSizes_[static_cast<size_t>(n)];
    const uint64_t length = type == 6 ? std::min<uint64_t>(size, kKeyframeHeadBound) : size;
    if (length == 0 || length > readBound(type) || offset + length > openArchiveSize_) {
      continue;  // read, and refused, one by one
    }
    wanted.emplace_back(offset, offset + length);
  }
  readRuns(openArchive_, wanted, prefetchRuns_, prefetched_);
}

void TFileCatalogue::readRuns(platform::TReadOnlyFile& file,
                              std::vector<std::pair<uint64_t, uint64_t>>& wanted,
                              std::vector<TPrefetchRun>& prefetchRuns,
                              std::vector<uint8_t>& prefetched) {
  std::sort(wanted.begin(), wanted.end());
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  uint64_t total = 0;
  for (const auto& [from, to] : wanted) {
    if (!runs.empty() && from <= runs.back().second + kPrefetchGap &&
        std::max(to, runs.back().second) - runs.back().first <= kPrefetchRunBound) {
      total += std::max(to, runs.back().second) - runs.back().second;
      runs.back().second = std::max(to, runs.back().second);
    } else {
      if (total + (to - from) > kPrefetchTotal) break;
      total += to - from;
      runs.emplace_back(from, to);
    }
  }
  try {
    prefetched.resize(static_cast<size_t>(total));
    prefetchRuns.reserve(runs.size());
  } catch (const std::bad_alloc&) {
    prefetched.clear();
    return;
  }
  size_t at = 0;
  for (const auto& [from, to] : runs) {
    const uint32_t length = static_cast<uint32_t>(to - from);
    if (!file.readAt(from, prefetched.data() + at, length)) continue;
    prefetchRuns.push_back({from, length, at});
    at += length;
  }
}

bool TFileCatalogue::bytesOf(int fileIndex, int nameIndex, uint32_t size, uint32_t offset,
                             std::vector<uint8_t>& bytes) const {
  std::span<const uint8_t> view;
  bool readAhead = false;
  if (!memberBytes(fileIndex, nameIndex, size, offset, bytes, view, &readAhead)) return false;
  if (readAhead) bytes.assign(view.begin(), view.end());
  return true;
}

bool TFileCatalogue::memberBytes(int fileIndex, int nameIndex, uint32_t size, uint32_t offset,
                                 std::vector<uint8_t>& scratch, std::span<const uint8_t>& bytes,
                                 bool* readAhead) const {
  scratch.clear();
  bytes = {};
  if (readAhead) *readAhead = false;
  const char* encoded = nameIndex < 0 ? fileNames_.name(fileIndex) : archiveNames_.name(nameIndex);
  const uint64_t bound = readBound(encoded ? encoded[0] - '0' : -1);
  if (nameIndex < 0) {
    if (platform::readFileBounded(loosePath(fileIndex), bound, scratch) !=
        platform::TReadStatus::kOk) {
      return false;
    }
    bytes = scratch;
    return true;
  }
  if (openArchiveFile_ != fileIndex) {
    closeArchive();
    // Members are read one by one at their offsets, each with one read.
    if (!openArchive_.open(loosePath(fileIndex))) return false;
    openArchiveFile_ = fileIndex;
    openArchiveSize_ = openArchive_.size();
  }
  // The member must lie inside the archive as it is now, and be no larger than its format holds.
  if (static_cast<uint64_t>(offset) + size > openArchiveSize_) return false;
  if (size > bound) return false;
  // A member read ahead is taken from its run.
  if (const uint8_t* at = inRuns(prefetchRuns_, prefetched_, offset, size)) {
    bytes = std::span<const uint8_t>(at, size);
    if (readAhead) *readAhead = true;
    return true;
  }
  scratch.resize(size);
  if (size != 0 && !openArchive_.readAt(offset, scratch.data(), size)) {
    scratch.clear();
    return false;
  }
  bytes = scratch;
  return true;
}

void TFileCatalogue::classifyItem(int pass, int fileIndex, int nameIndex, int firstArchiveName,
                                  TSkeletonList& skeletons, TSkeletonRegistrar* registrar) {
  const bool archived = nameIndex >= 0;
  const char* encodedName = archived ? archiveNames_.name(nameIndex) : fileNames_.name(fileIndex);
  if (!encodedName) return;
  const std::string_view encoded = encodedName;
  if (encoded.size() < 4) return;
  const int type = encoded[0] - '0';
  if (!dueInPass(pass, type)) {
    current_ = nullptr;
    return;
  }
  const std::string_view stem = std::string_view(encoded).substr(4);
  const TDirectoryClass directory = directoryClassOf(fileIndex);
  uint32_t size = 0, offset = 0;
  if (archived && static_cast<size_t>(nameIndex) < archiveNameSizes_.size()) {
    size = archiveNameSizes_[static_cast<size_t>(nameIndex)].first;
    offset = archiveNameSizes_[static_cast<size_t>(nameIndex)].second;
  }
  const auto found = traced_.find(key(fileIndex, nameIndex));
  current_ = found == traced_.end() ? nullptr : &(*explanations_)[found->second];
  std::string steps;
  std::string* why = current_ ? &steps : nullptr;

  TCatalogueEntry entry;
  entry.kindAge = 0xEF;
  entry.file = fileIndex;
  entry.archiveName = archived ? nameIndex : -1;
  entry.size = archived ? static_cast<int32_t>(size) : -1;
  entry.offset = archived ? static_cast<int32_t>(offset) : -1;
  TCustomTable custom(customNames_, customLower_);

  auto finish = [&](const char* outcome) {
    if (!current_) return;
    size_t start = 0;
    while (start < steps.size()) {
      const size_t end = steps.find('\n', start);
      current_->steps.push_back(steps.substr(start, end - start));
      start = end == std::string::npos ? steps.size() : end + 1;
    }
    steps.clear();
    if (outcome && current_->outcome.empty()) current_->outcome = outcome;
  };

  switch (type) {
    case 0:
      if (pass != 2) break;
      if (catalogue_rules::classifyTexture(stem, directory, custom, entry, why)) {
        const int index = addEntry(entry);
        finish(index >= 0 ? "a texture entry" : "no entry: the entry table is full");
      } else {
        log(encodedName);
        finish("no entry: the name rule does not make it a texture");
      }
      break;
    case 1:
    case 2:
      if (pass != 1) break;
      if (catalogue_rules::classifyMesh(stem, directory, custom, entry, why)) {
        const int index = addEntry(entry);
        finish(index >= 0 ? "a mesh entry" : "no entry: the entry table is full");
      } else {
        log(encodedName);
        finish("no entry: the name rule does not make it a mesh");
      }
      break;
    case 3:
      if (pass != 1) break;
      if (archived) {
        if (why) steps += "an archive inside an archive is not read\n";
        finish("no entry: archives are read only from folders");
        break;
      }
      if (why) steps += "a FAR archive: its members are catalogued (look them up by name)\n";
      finish("an archive (no entry of its own)");
      scanArchive(fileIndex, skeletons, registrar);
      break;
    case 4:
      if (pass == 0) {
        const bool cat = endsNoCase(stem, "kat_skeleton");
        const bool dog = endsNoCase(stem, "dog_skeleton");
        if (!cat && !dog) break;
        // The cache file keeps where the archive's skeleton containers are.
        if (archived) {
          const auto book = archiveOfFile_.find(fileIndex);
          if (book != archiveOfFile_.end()) {
            archives_[static_cast<size_t>(book->second)].skeletonNames.push_back(nameIndex);
          }
        }
        const int had = cat ? skeletons.catIndex() : skeletons.dogIndex();
        if (had >= 0) {
          if (why) steps += "the skeleton of this kind is loaded already\n";
          finish(nullptr);
          break;
        }
        std::vector<uint8_t> bytes;
        const char* message = "Failed to open file";
        if (bytesOf(fileIndex, nameIndex, size, offset, bytes)) {
          message = loadSkeletonFromContainer(
              skeletons, bytes, registrar, cat ? TSkeletonVariant::kCat : TSkeletonVariant::kDog);
        }
        if (why) {
          steps += std::string(cat ? "the cat" : "the dog") +
                   " skeleton: " + (message ? message : "loaded") + "\n";
        }
        finish(nullptr);
        break;
      }
      if (pass == 1) readSkills(fileIndex, nameIndex, firstArchiveName, skeletons);
      break;
    case 5:
      if (pass == 1) readSkills(fileIndex, nameIndex, firstArchiveName, skeletons);
      break;
    case 6: {
      if (pass != 1) break;
      std::vector<uint8_t> bytes;
      int count = 0;
      if (archived) {
        const uint32_t head = static_cast<uint32_t>(std::min<size_t>(size, kKeyframeHeadBound));
        std::span<const uint8_t> view;
        if (memberBytes(fileIndex, nameIndex, head, offset, bytes, view)) {
          count = keyframeCount(view);
        }
      } else {
        // Taken from the cache or read by readKeyframeCounts, else read now.
        count = keyframeCountOf(fileIndex);
        if (count == kCountNotRead) count = looseKeyframeCount(loosePath(fileIndex));
      }
      if (why) steps += "keyframe file: frame count " + std::to_string(count) + "\n";
      if (count <= 0) {
        finish("no entry: the first line is not \"KeyFrame\" with a frame count above 0");
        break;
      }
      entry.setKind(E::kKindKeyframe);
      entry.bodyId = count;
      catalogue_rules::classifyAnimation(stem, directory, true, entry, why);
      const int index = addEntry(entry);
      finish(index >= 0 ? "a keyframe animation entry" : "no entry: the entry table is full");
      break;
    }
    case 7:
      if (pass != 1) break;
      if (why) steps += "a CFP data file: a skill of a container in the same place uses it\n";
      finish("no entry of its own");
      break;
    default:
      break;
  }
  current_ = nullptr;
}

void TFileCatalogue::readSkills(int fileIndex, int nameIndex, int firstArchiveName,
                                TSkeletonList& skeletons) {
  const bool archived = nameIndex >= 0;
  const std::string_view encoded =
      archived ? archiveNames_.name(nameIndex) : fileNames_.name(fileIndex);
  const int type = encoded[0] - '0';
  uint32_t size = 0, offset = 0;
  if (archived) {
    size = archiveNameSizes_[static_cast<size_t>(nameIndex)].first;
    offset = archiveNameSizes_[static_cast<size_t>(nameIndex)].second;
  }
  TExplanation* explanation = current_;
  auto step = [&](const std::string& line) {
    if (explanation) explanation->steps.push_back(line);
  };
  std::vector<uint8_t> scratch;
  std::span<const uint8_t> bytes;
  if (!memberBytes(fileIndex, nameIndex, size, offset, scratch, bytes)) {
    step("the container cannot be read");
    if (explanation) explanation->outcome = "no entry: the container cannot be read";
    return;
  }
  const std::string path = loosePath(fileIndex);
  const TSkeletonChooser choose = [&](const TSkillHeader& header) {
    return skeletonForAnimationName(header.animationName, skeletons);
  };
  std::vector<TSkillHeader> headers;
  if (type == 5) {
    TSkillHeader header;
    TSkillTextHeader text;
    readSkillTextHeader(bytes, text);
    // The skills of an archive look their joints up once per bone name.
    TJointCache* joints = archived ? &archiveJoints_ : nullptr;
    const char* message = resolveSkillTextHeader(path, text, skeletons, -1, header, choose, joints);
    if (message) {
      step(std::string("text container: ") + (header.error.empty() ? message : header.error));
    } else {
      headers.push_back(std::move(header));
    }
  } else {
    TBcfReader reader;
    if (!reader.listSkills(bytes)) {
      step(std::string("binary container: ") + reader.errorText());
    } else {
      const int skills = reader.names().count();
      for (int s = 0; s < skills; ++s) {
        TSkillHeader header;
        const char* message = readSkillHeaderBinary(path, bytes, s, skeletons, -1, header, choose);
        if (message) {
          step("skill " + std::to_string(s) + ": " +
               (header.error.empty() ? message : header.error));
        } else {
          headers.push_back(std::move(header));
        }
      }
    }
  }
  // The container's inner folder, for the data files of an archived container.
  std::string inner;
  if (archived) {
    const size_t slash = encoded.find_last_of('\\');
    if (slash != std::string::npos && slash >= 4) inner = encoded.substr(4, slash - 4 + 1);
  }
  const TDirectoryClass directory = directoryClassOf(fileIndex);
  int made = 0;
  std::string key;
  for (const TSkillHeader& header : headers) {
    TCatalogueEntry entry;
    entry.kindAge = 0xEF;
    // The data file is named after the skill's animation name (as the game and our own
    // saves name it), else after the skill's name.
    const std::string_view dataNames[] = {header.animationName, header.skillName};
    const size_t names = platform::equalsNoCase(header.skillName, header.animationName) ? 1 : 2;
    int data = -1;
    for (size_t d = 0; d < names && data < 0; ++d) {
      if (dataNames[d].empty()) continue;
      // The data file's name as the tables of data files key it.
      key.assign(archived ? std::string_view(inner) : "7");
      if (!archived) key.append(encoded.substr(1, 3));
      key.append(dataNames[d]);
      for (char& c : key) c = lowerAscii(c);
      if (archived) {
        const auto cfp = archiveCfp_.find(key);
        if (cfp != archiveCfp_.end() && cfp->second >= firstArchiveName) data = cfp->second;
      } else {
        const auto cfp = looseCfp_.find(key);
        if (cfp != looseCfp_.end()) data = cfp->second;
      }
    }
    if (data < 0) {
      if (!explanation) continue;
      std::string tried;
      for (size_t d = 0; d < names; ++d) {
        tried += (tried.empty() ? "" : " or ") + inner + std::string(dataNames[d]) + ".cfp";
      }
      step("skill " + header.skillName + ": no data file " + tried +
           (archived ? " in the archive" : " in the folder"));
      continue;
    }
    if (archived) {
      entry.file = fileIndex;
      entry.archiveName = data;
      entry.size = static_cast<int32_t>(archiveNameSizes_[static_cast<size_t>(data)].first);
      entry.offset = static_cast<int32_t>(archiveNameSizes_[static_cast<size_t>(data)].second);
    } else {
      entry.file = data;
    }
    entry.setKind(E::kKindSkill);
    entry.bodyId = header.frames > 0 ? header.frames : 1;
    entry.channels.translated.assign(
        header.translated.begin(),
        header.translated.begin() +
            static_cast<long>(std::min(header.translated.size(), TCatalogueChannels::kMaxJoints)));
    entry.channels.rotated.assign(
        header.rotated.begin(),
        header.rotated.begin() +
            static_cast<long>(std::min(header.rotated.size(), TCatalogueChannels::kMaxJoints)));
    std::string steps;
    if (!catalogue_rules::classifyAnimation(header.skillName, directory, false, entry,
                                            explanation ? &steps : nullptr)) {
      if (explanation) step("skill " + header.skillName + ": " + steps);
      continue;
    }
    if (explanation) {
      if (!steps.empty() && steps.back() == '\n') steps.pop_back();
      step("skill " + header.skillName + ": " + steps);
    }
    current_ = explanation;
    if (addEntry(entry) >= 0) ++made;
  }
  if (explanation && explanation->outcome.empty()) {
    explanation->outcome = made ? std::to_string(made) + " skill animation entries"
                                : "no entry: no skill with its data file";
    if (made == 1) explanation->outcome = "a skill animation entry";
  }
}

// ---------------------------------------------------------------------------------------------
// Archives

void TFileCatalogue::scanArchive(int fileIndex, TSkeletonList& skeletons,
                                 TSkeletonRegistrar* registrar) {
  const auto book = archiveOfFile_.find(fileIndex);
  const std::string path = loosePath(fileIndex);
  const uint32_t lastWrite =
      book != archiveOfFile_.end() ? archives_[static_cast<size_t>(book->second)].lastWrite : 0;
  const int firstEntry = entryCount();
  auto record = [&] {
    if (book == archiveOfFile_.end()) return;
    TArchiveBook& b = archives_[static_cast<size_t>(book->second)];
    b.firstEntry = firstEntry;
    b.entryCount = entryCount() - firstEntry;
  };
  if (book != archiveOfFile_.end() && useCache_ && useCachedArchive(fileIndex, path, lastWrite)) {
    loadCachedSkeletons(fileIndex, path, lastWrite, skeletons, registrar);
    record();
    return;
  }
  ++directoriesRead_;
  if (const char* message = far_.readDirectory(path)) {
    logf("FAR archive %s: %s", path.c_str(), message);
    return;
  }
  const int firstName = archiveNames_.count();
  archiveCfp_.clear();
  // The type digit of each member catalogued, for the passes.
  std::vector<char> types;
  types.reserve(static_cast<size_t>(far_.memberCount()));
  for (int m = 0; m < far_.memberCount(); ++m) {
    if (archiveNames_.count() >= kMaxNames) {
      leftOut_ += far_.memberCount() - m;
      logf("Not catalogued (too many archive members): %s", path.c_str());
      break;
    }
    const char* name = far_.memberName(m);
    const int index = archiveNames_.add(name);
    if (index < 0) break;
    types.push_back(name[0]);
    archiveNameSizes_.resize(static_cast<size_t>(index) + 1);
    archiveNameSizes_[static_cast<size_t>(index)] = {far_.memberSize(m), far_.memberOffset(m)};
    if (name[0] == '7') archiveCfp_.emplace(lowered(name + 4), index);
    if (explanations_) {
      const std::string member =
          std::string(name + 4) + TFarArchive::extensionOfType(name[0] - '0');
      if (beginTrace(path, member, name[0] - '0', digitsOfFile(fileIndex),
                     directoryClassOf(fileIndex))) {
        traced_[key(fileIndex, index)] = explanations_->size() - 1;
      }
      current_ = nullptr;
    }
  }
  prefetchMembers(fileIndex, firstName, archiveNames_.count());
  const int endName = archiveNames_.count();
  for (int pass = 0; pass < 3; ++pass) {
    // Pass 0 may have loaded a skeleton.
    archiveJoints_.clear();
    for (int n = firstName; n < endName; ++n) {
      const char type = types[static_cast<size_t>(n - firstName)];
      if (pass == 2 && type == '4') {
        const char* name = archiveNames_.name(n);
        if (name && startsNoCase(name, "4000Animations")) logf("FAR: %s", name);
      }
      // A member of a type the pass does nothing with is passed over.
      if (dueInPass(pass, type - '0')) {
        classifyItem(pass, fileIndex, n, firstName, skeletons, registrar);
      }
    }
  }
  closeArchive();
  record();
}

int TFileCatalogue::digitsOfFile(int fileIndex) const {
  const char* name = fileNames_.name(fileIndex);
  if (!name || std::strlen(name) < 4) return -1;
  return (name[1] - '0') * 100 + (name[2] - '0') * 10 + (name[3] - '0');
}

// ---------------------------------------------------------------------------------------------
// Explanations

namespace {

std::string normalisedName(std::string_view name) {
  std::string out = lowered(name);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The candidate matches when the name is all of it, or its end after a separator, with or
// without the extension.
bool nameMatches(const std::string& candidate, const std::string& name, int type) {
  if (name.empty()) return false;
  auto tail = [&](const std::string& c) {
    if (c == name) return true;
    return c.size() > name.size() && c.compare(c.size() - name.size(), name.size(), name) == 0 &&
           c[c.size() - name.size() - 1] == '\\';
  };
  if (tail(candidate)) return true;
  if (type >= 0) {
    const std::string extension = TFarArchive::extensionOfType(type);
    if (candidate.size() > extension.size()) {
      return tail(candidate.substr(0, candidate.size() - extension.size()));
    }
  }
  return false;
}

}  // namespace

bool TFileCatalogue::beginTrace(const std::string& path, const std::string& member, int type,
                                int directory, TDirectoryClass folder) {
  if (!explanations_) return false;
  const std::string candidate = normalisedName(member.empty() ? path : path + "\\" + member);
  if (!nameMatches(candidate, explainName_, type)) return false;
  TExplanation explanation;
  explanation.path = path;
  explanation.member = member;
  explanation.typeDigit = type;
  explanation.directoryIndex = directory;
  explanation.directory = folder;
  explanations_->push_back(std::move(explanation));
  current_ = &explanations_->back();
  return true;
}

void TFileCatalogue::trace(const std::string& line) {
  if (current_) current_->steps.push_back(line);
}

void TFileCatalogue::endTrace(const char* outcome) {
  if (current_ && current_->outcome.empty()) current_->outcome = outcome;
  current_ = nullptr;
}

std::vector<TFileCatalogue::TExplanation> TFileCatalogue::explain(std::string_view name,
                                                                  TSkeletonList& skeletons,
                                                                  TSkeletonRegistrar* registrar) {
  std::deque<TExplanation> gathered;
  explainName_ = normalisedName(name);
  explanations_ = &gathered;
  traced_.clear();
  useCache_ = false;  // the rules run for every archive member
  reload(skeletons, registrar);
  useCache_ = true;
  explanations_ = nullptr;
  current_ = nullptr;
  traced_.clear();
  return std::vector<TExplanation>(std::make_move_iterator(gathered.begin()),
                                   std::make_move_iterator(gathered.end()));
}
