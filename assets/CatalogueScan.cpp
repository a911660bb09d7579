// Scanning: the walk of the search paths, the three passes over the names, the archives (read
// or taken from the FAR cache file), skills and keyframe files, and the explanations of why.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool startsNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && platform::equalsNoCase(text.substr(0, start.size()), start);
}

bool endsNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         platform::equalsNoCase(text.substr(text.size() - end.size()), end);
}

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

// Jobs done ahead of the walk on threads of their own: the walk adds jobs in order, hands
// them over (send), and takes them done in that order; while the job it takes is not done,
// the walk does jobs no thread has begun yet itself. A job is an object with run(), and
// again(), a job of the same inputs, which a thread may read while it runs the job. Threads
// start once kStartAt jobs are handed over.
template <typename Job, size_t kThreads, size_t kStartAt>
class TJobsAhead {
 public:
  ~TJobsAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  // The job is handed over with the next send.
  void add(Job job) { pending_.push_back(std::move(job)); }
  void send() {
    if (pending_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Job& job : pending_) slots_.push_back({std::move(job), kFree, nullptr});
    pending_.clear();
    if (!started_ && slots_.size() >= kStartAt) {
      started_ = true;
      for (size_t h = 0; h < kThreads; ++h) {
        try {
          helpers_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
          break;  // the walk does the rest itself
        }
      }
    }
    work_.notify_all();
  }
  // The k-th job handed over, done.
  Job& take(size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[k];
    while (slot.state != kDone) {
      Slot* free = slot.state == kFree ? &slot : nextFree();
      if (free) {
        runLocked(*free, lock);
        continue;
      }
      // Only the walk hands jobs over, so none comes while it waits. A thread that has lost
      // its core could keep it waiting long: past a while the walk does the job over itself.
      waiting_ = true;
      const bool done = done_.wait_for(lock, kPatience, [&] { return slot.state == kDone; });
      waiting_ = false;
      if (done) break;
      slot.redone = std::make_unique<Job>(slot.job.again());
      lock.unlock();
      slot.redone->run();
      return *slot.redone;
    }
    return slot.job;
  }

 private:
  static constexpr std::chrono::microseconds kPatience{500};
  enum { kFree, kRunning, kDone };
  struct Slot {
    Job job;
    int state = kFree;
    // The job done over by the walk (only the walk touches it).
    std::unique_ptr<Job> redone;
  };
  // The first job no one has begun, or null. The elements of a deque stay where they are
  // while more are added.
  Slot* nextFree() {
    while (next_ < slots_.size() && slots_[next_].state != kFree) ++next_;
    return next_ < slots_.size() ? &slots_[next_] : nullptr;
  }
  void runLocked(Slot& slot, std::unique_lock<std::mutex>& lock) {
    slot.state = kRunning;
    lock.unlock();
    slot.job.run();
    lock.lock();
    slot.state = kDone;
  }
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (Slot* slot = nextFree()) {
        runLocked(*slot, lock);
        if (waiting_) done_.notify_one();
        continue;
      }
      if (stop_) return;
      work_.wait(lock);
    }
  }

  std::vector<Job> pending_;
  std::mutex mutex_;
  // Jobs handed over or the end (for the threads); a job done while the walk waits.
  std::condition_variable work_;
  std::condition_variable done_;
  bool waiting_ = false;
  std::deque<Slot> slots_;
  size_t next_ = 0;
  bool started_ = false;
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

// Archives and keyframe files are stamped as their folder is listed: the cache trusts what it
// kept of them only while their stamps are unchanged.
bool stampedType(std::string_view name) {
  const int type = TFarArchive::typeOfName(name);
  return type == 3 || type == 6;
}

// The listing of a folder the walk has found, with what the walk needs of it worked out ahead
// on the listing thread: the type of each item (-1 for none), the order of the items (the
// order the game's file system lists them, without regard to case), and the paths of the
// keyframe files with the frame counts the cache holds for them while their stamps are
// unchanged.
struct TFolderJob {
  struct TKeyframe {
    uint32_t item = 0;
    std::string path;
    bool cached = false;
    int32_t frameCount = 0;
  };
  // The cache's frame count of a stamped file; false when the cache does not have it.
  using TCachedCount =
      std::function<bool(const std::string& path, const platform::TFileStamp& stamp, int32_t&)>;

  std::string folder;
  TCachedCount cachedCount;
  platform::TFolderList list;
  std::vector<int8_t> types;
  std::vector<uint32_t> order;
  // In the order of the items.
  std::vector<TKeyframe> keyframes;

  TFolderJob again() const {
    TFolderJob job;
    job.folder = folder;
    job.cachedCount = cachedCount;
    return job;
  }

  void run() {
    list.read(folder, stampedType);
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

// Keyframe files are read by this many threads at most, each taking at least this many.
constexpr unsigned kMaxReaders = 8;
constexpr size_t kFilesPerReader = 32;
constexpr int kCountNotRead = -1000000;
constexpr int kCountPending = -1000001;

// The passes that do something with an item of this type: 0 skill containers (skeletons),
// 1 all but textures, 2 textures.
bool dueInPass(int pass, int type) {
  return pass == 0 ? type == 4 : pass == 1 ? type >= 1 && type <= 7 : type == 0;
}

constexpr size_t kCachePathKeep = 279;
constexpr size_t kCacheCommentKeep = 99;
// The smallest entry of an entry block: two empty strings, the record length and 19 bytes.
constexpr size_t kSmallestCachedEntry = 2 + 2 + 2 + 19;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reload

void TFileCatalogue::reload(TSkeletonList& skeletons, TSkeletonRegistrar* registrar) {
  joinKeyframeReaders();
  archiveReader_.reset();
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
  startArchiveReader();
  readKeyframeCounts();
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < fileNames_.count(); ++i)
      classifyItem(pass, i, -1, -1, skeletons, registrar);
  }
  joinKeyframeReaders();
  archiveReader_.reset();
  keyframeCounts_.clear();
  closeArchive();
  std::vector<uint8_t>().swap(prefetched_);
  ready_ = true;
}

void TFileCatalogue::readKeyframeCounts() {
  keyframeCounts_.assign(static_cast<size_t>(fileNames_.count()), kCountNotRead);
  // The walk found what the cache file holds of each file (see walkDirectories).
  looseFacts_.assign(looseKeyframes_.size(), {});
  std::vector<size_t> unread;
  for (size_t f = 0; f < looseKeyframes_.size(); ++f) {
    TLooseFile& file = looseKeyframes_[f];
    TLooseFact& fact = looseFacts_[f];
    fact.stamp = file.stamp;
    if (file.cached) {
      fact.frameCount = file.frameCount;
      keyframeCounts_[static_cast<size_t>(file.fileIndex)] = fact.frameCount;
      // Only the files read below need their paths any more.
      fact.path = std::move(file.path);
    } else {
      if (file.stamped) fact.path = file.path;
      unread.push_back(f);
    }
  }
  // Each file's count is its own; the threads share only the next file to take. They go on
  // while the passes run (the archives usually come first), and the passes wait for them.
  for (const size_t f : unread) {
    keyframeCounts_[static_cast<size_t>(looseKeyframes_[f].fileIndex)] = kCountPending;
  }
  unreadKeyframes_ = std::move(unread);
  nextUnread_ = 0;
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned readers = static_cast<unsigned>(
      std::min<size_t>({cores, kMaxReaders, unreadKeyframes_.size() / kFilesPerReader + 1}));
  for (unsigned r = 1; r < readers; ++r) {
    try {
      keyframeReaders_.emplace_back([this] {
        while (readNextKeyframe()) {
        }
      });
    } catch (const std::system_error&) {
      break;  // the threads started, and the passes, read the rest
    }
  }
}

bool TFileCatalogue::readNextKeyframe() {
  const size_t u = nextUnread_++;
  if (u >= unreadKeyframes_.size()) return false;
  const size_t f = unreadKeyframes_[u];
  const int count = looseKeyframeCount(looseKeyframes_[f].path);
  looseFacts_[f].frameCount = count;
  std::atomic_ref<int> slot(keyframeCounts_[static_cast<size_t>(looseKeyframes_[f].fileIndex)]);
  slot.store(count, std::memory_order_release);
  slot.notify_all();
  return true;
}

int TFileCatalogue::keyframeCountOf(int fileIndex) {
  if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= keyframeCounts_.size()) {
    return kCountNotRead;
  }
  std::atomic_ref<int> slot(keyframeCounts_[static_cast<size_t>(fileIndex)]);
  int count = slot.load(std::memory_order_acquire);
  while (count == kCountPending) {
    // Taken by a thread that has not finished it: read others meanwhile, or wait.
    if (!readNextKeyframe()) slot.wait(kCountPending, std::memory_order_acquire);
    count = slot.load(std::memory_order_acquire);
  }
  return count;
}

void TFileCatalogue::joinKeyframeReaders() {
  for (std::thread& reader : keyframeReaders_) reader.join();
  keyframeReaders_.clear();
}

TDirectoryClass TFileCatalogue::directoryClassOf(int fileIndex) const {
  const char* name = fileNames_.name(fileIndex);
  if (!name || std::strlen(name) < 4) return {};
  const int dir = (name[1] - '0') * 100 + (name[2] - '0') * 10 + (name[3] - '0');
  if (dir < 0 || static_cast<size_t>(dir) >= directoryClasses_.size()) return {};
  return directoryClasses_[static_cast<size_t>(dir)];
}

void TFileCatalogue::walkDirectories() {
  // Folders are listed ahead on three threads, which stamp the archives and keyframe files too.
  // A file of the cache file with the size and last-write time it had then is not read again.
  // The stamp is taken as the folder is listed, before any read, so a file written during the
  // scan is read next time.
  // The cache file's loose block, not read yet, is read on a thread of its own; the listing
  // threads wait for it when they first look a file up.
  std::shared_future<void> looseRead;
  if (useCache_ && looseBlockEnd_ != 0) {
    const size_t end = std::exchange(looseBlockEnd_, 0);
    try {
      looseRead = std::async(std::launch::async, [this, end] { readLooseBlock(end); }).share();
    } catch (const std::system_error&) {
      readLooseBlock(end);
    }
  }
  TFolderJob::TCachedCount cachedCount;
  if (useCache_ && (looseRead.valid() || !looseCached_.empty())) {
    cachedCount = [this, looseRead](const std::string& path, const platform::TFileStamp& stamp,
                                    int32_t& frameCount) {
      if (looseRead.valid()) looseRead.wait();
      const auto found = looseCached_.find(path);
      if (found == looseCached_.end() || !(found->second.stamp == stamp)) return false;
      frameCount = found->second.frameCount;
      return true;
    };
  }
  TFolderJob inputs;
  inputs.cachedCount = cachedCount;
  const auto folderJob = [&](const std::string& folder) {
    inputs.folder = folder;
    return inputs.again();
  };
  TJobsAhead<TFolderJob, 3, 2> lister;
  for (const std::string& directory : directories_) lister.add(folderJob(directory));
  lister.send();
  std::string folder, path, encoded;
  for (size_t d = 0; d < directories_.size(); ++d) {
    folder.assign(directories_[d]);
    directoryClasses_.push_back(catalogue_rules::classifyDirectory(folder));
    TFolderJob& job = lister.take(d);
    const platform::TFolderList& list = job.list;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(d) % 1000);
    size_t nextKeyframe = 0;
    for (const uint32_t i : job.order) {
      const std::string_view name = list.name(i);
      TFolderJob::TKeyframe* keyframe = nullptr;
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
        lister.add(folderJob(path));
        lister.send();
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
        logf("Not catalogued (too many files): %s", itemPath().c_str());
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
    job = TFolderJob();
  }
  if (looseRead.valid()) looseRead.wait();
}

// ---------------------------------------------------------------------------------------------
// The passes

void TFileCatalogue::closeArchive() const {
  openArchive_.close();
  openArchiveFile_ = -1;
  openArchiveSize_ = 0;
  prefetchRuns_.clear();
  prefetched_.clear();
  prefetchedFacts_ = TMemberFacts{};
  prefetchFirstName_ = -1;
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
    if (length == 0 || length > platform::kGameFileBound || offset + length > openArchiveSize_) {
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

// ---------------------------------------------------------------------------------------------
// Archives read ahead

class TFileCatalogue::TArchiveReader {
 public:
  struct TPackage {
    TFarArchive far;
    const char* message = nullptr;
    std::vector<TPrefetchRun> runs;
    std::vector<uint8_t> bytes;
    TMemberFacts facts;
  };
  // The archives (file index, path) in the order the passes read them, read by up to
  // `readers` threads. Throws std::system_error when no thread can be had.
  TArchiveReader(std::vector<std::pair<int, std::string>> archives, unsigned readers)
      : archives_(std::move(archives)), done_(archives_.size(), false) {
    for (size_t k = 0; k < archives_.size(); ++k) order_.emplace(archives_[k].first, k);
    for (unsigned r = 0; r < std::max(readers, 1u); ++r) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) throw;
        break;  // the threads there are read every archive
      }
    }
  }
  ~TArchiveReader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  // The archive's package; false when the reader has none for it (the caller reads it).
  bool take(int fileIndex, TPackage& out) {
    const auto found = order_.find(fileIndex);
    if (found == order_.end()) return false;
    const size_t k = found->second;
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = std::max(wanted_, k);
    changed_.notify_all();
    // The threads take the archives in order, so every archive up to this one gets read.
    changed_.wait(lock, [&] { return done_[k]; });
    // Packages of archives the passes did not read are dropped.
    ready_.erase(ready_.begin(), ready_.lower_bound(k));
    const auto package = ready_.find(k);
    if (package == ready_.end()) return false;
    out = std::move(package->second);
    ready_.erase(package);
    wanted_ = k + 1;
    changed_.notify_all();
    return true;
  }

 private:
  // Archives read ahead of the one the passes want, at most (read or being read).
  static constexpr size_t kAhead = 3;
  void run() {
    for (;;) {
      size_t k = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(
            lock, [&] { return stop_ || next_ >= archives_.size() || next_ < wanted_ + kAhead; });
        if (stop_ || next_ >= archives_.size()) return;
        k = next_++;
      }
      TPackage package;
      read(archives_[k].second, package);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The passes may have gone past the archive meanwhile.
        if (k >= wanted_) ready_.emplace(k, std::move(package));
        done_[k] = true;
      }
      changed_.notify_all();
    }
  }
  // What scanArchive reads: the directory, then the members prefetchMembers would read; and
  // what the passes would work out from those members' bytes.
  static void read(const std::string& path, TPackage& package) {
    package.message = package.far.readDirectory(path);
    if (package.message) return;
    platform::TReadOnlyFile file;
    if (!file.open(path)) return;
    const uint64_t size = file.size();
    std::vector<std::pair<uint64_t, uint64_t>> wanted;
    std::vector<int> members;
    for (int m = 0; m < package.far.memberCount(); ++m) {
      const int type = package.far.memberName(m)[0] - '0';
      if (type < 4 || type > 6) continue;
      const uint64_t offset = package.far.memberOffset(m);
      const uint64_t length =
          type == 6 ? std::min<uint64_t>(package.far.memberSize(m), kKeyframeHeadBound)
                    : package.far.memberSize(m);
      if (length == 0 || length > platform::kGameFileBound || offset + length > size) continue;
      wanted.emplace_back(offset, offset + length);
      members.push_back(m);
    }
    // The ranges are sorted by readRuns; the members keep their order.
    std::vector<std::pair<uint64_t, uint64_t>> ranges = wanted;
    readRuns(file, wanted, package.runs, package.bytes);
    TMemberFacts& facts = package.facts;
    facts.keyframeCounts.assign(static_cast<size_t>(package.far.memberCount()), kCountNotRead);
    for (size_t k = 0; k < members.size(); ++k) {
      const auto [from, to] = ranges[k];
      const uint8_t* at = inRuns(package.runs, package.bytes, from, to - from);
      if (!at) continue;
      const std::span<const uint8_t> bytes(at, static_cast<size_t>(to - from));
      const int m = members[k];
      if (package.far.memberName(m)[0] == '6') {
        facts.keyframeCounts[static_cast<size_t>(m)] = keyframeCount(bytes);
      } else if (package.far.memberName(m)[0] == '5') {
        readSkillTextHeader(bytes, facts.textHeaders.emplace_back(m, TSkillTextHeader{}).second);
      }
    }
  }

  const std::vector<std::pair<int, std::string>> archives_;
  std::unordered_map<int, size_t> order_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, TPackage> ready_;
  std::vector<bool> done_;
  size_t wanted_ = 0;
  size_t next_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

void TFileCatalogue::startArchiveReader() {
  archiveReader_.reset();
  // The archives the cache cannot give (one it could give but then refuses is read by the
  // passes themselves).
  std::vector<std::pair<int, std::string>> archives;
  for (const TArchiveBook& book : archives_) {
    std::string path = loosePath(book.fileIndex);
    const bool cached =
        useCache_ && std::any_of(cached_.begin(), cached_.end(), [&](const TCachedArchive& r) {
          return r.path == path && r.lastWrite == book.lastWrite;
        });
    if (!cached) archives.emplace_back(book.fileIndex, std::move(path));
  }
  if (archives.empty()) return;
  try {
    // Two threads keep ahead of the passes, whose work per archive is about a reader's.
    const unsigned readers = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
    archiveReader_ = std::make_shared<TArchiveReader>(std::move(archives), readers);
  } catch (const std::system_error&) {
    // The passes read every archive themselves.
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
  if (nameIndex < 0) {
    if (!platform::readFile(loosePath(fileIndex), scratch)) return false;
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
  // The member must lie inside the archive as it is now, and be no larger than any game file.
  if (static_cast<uint64_t>(offset) + size > openArchiveSize_) return false;
  if (size > platform::kGameFileBound) return false;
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
        bool readAhead = false;
        if (memberBytes(fileIndex, nameIndex, head, offset, bytes, view, &readAhead)) {
          const size_t m = static_cast<size_t>(nameIndex - prefetchFirstName_);
          const std::vector<int>& known = prefetchedFacts_.keyframeCounts;
          const bool worked = readAhead && prefetchFirstName_ >= 0 &&
                              nameIndex >= prefetchFirstName_ && m < known.size() &&
                              known[m] != kCountNotRead;
          count = worked ? known[m] : keyframeCount(view);
        }
      } else {
        // Most keyframe files fit the first read; a longer one is read whole.
        // Taken from the cache or read ahead by readKeyframeCounts, else read now.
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
  bool readAhead = false;
  if (!memberBytes(fileIndex, nameIndex, size, offset, scratch, bytes, &readAhead)) {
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
    TJointCache* joints = archived ? &archiveJoints_ : nullptr;
    // The header the archive reader read from these bytes, else read now.
    const TSkillTextHeader* known = nullptr;
    if (readAhead && prefetchFirstName_ >= 0) {
      const auto& read = prefetchedFacts_.textHeaders;
      const auto found = std::lower_bound(
          read.begin(), read.end(), nameIndex - prefetchFirstName_,
          [](const std::pair<int, TSkillTextHeader>& h, int m) { return h.first < m; });
      if (found != read.end() && found->first == nameIndex - prefetchFirstName_) {
        known = &found->second;
      }
    }
    const char* message =
        known ? resolveSkillTextHeader(path, *known, skeletons, -1, header, choose, joints)
              : readSkillHeaderText(path, bytes, skeletons, -1, header, choose);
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
  TArchiveReader::TPackage package;
  const bool readAhead = archiveReader_ && archiveReader_->take(fileIndex, package);
  if (readAhead) far_ = std::move(package.far);
  if (const char* message = readAhead ? package.message : far_.readDirectory(path)) {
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
  const int endName = archiveNames_.count();
  if (readAhead) {
    closeArchive();
    if (openArchive_.open(path)) {
      openArchiveFile_ = fileIndex;
      openArchiveSize_ = openArchive_.size();
      prefetchRuns_ = std::move(package.runs);
      prefetched_ = std::move(package.bytes);
      prefetchedFacts_ = std::move(package.facts);
      prefetchFirstName_ = firstName;
    }
  } else {
    prefetchMembers(fileIndex, firstName, endName);
  }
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
// The FAR cache file

void TFileCatalogue::readCacheFile() {
  cacheLoaded_ = true;
  cached_.clear();
  looseCached_.clear();
  looseBlockEnd_ = 0;
  cacheBytes_.clear();
  const std::string path = cachePath();
  if (path.empty() || !platform::readFile(path, cacheBytes_)) {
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
  appendLooseBlock(head);
  appendSkeletonTrailer(books, head);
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

uint32_t checksum(const uint8_t* bytes, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}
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
