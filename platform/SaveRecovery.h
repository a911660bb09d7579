// What makes a save of several files whole again after a crash: the save's journal, the
// names of its temporaries, the identity of a file across renames, and a lock that keeps two
// saves in one folder from replacing their targets at the same time.
//
// A save of several files (TMultiFileSave) writes every temporary file in full, keeps a
// second name for each old target, and then writes a journal into each folder it changes,
// before the first target is replaced. The journal names every target, its temporary and its
// kept old file, and the identity of each temporary. It is removed once the last target has
// been replaced. A journal that is still there when its writer is no longer running tells of
// a save that stopped part way: the next load or save of a file in that folder finishes it
// (every temporary left is renamed over its target) or, when a temporary is missing, puts
// every old target back. Either way the set is whole again: all new or all old.
//
// Temporaries, kept files and journals carry their writer's process id in their names
// ("name.~" + eight hex digits of the process id + eight random ones + ".tmp", ".old" or
// ".jnl"); only those of a process that no longer runs are stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What stays with a file through renames and tells it from any other file.
struct TFileIdentity {
  uint64_t device = 0;
  uint64_t number = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file at path (links not followed); false when there is none.
bool fileIdentity(const std::string& path, TFileIdentity& identity);

// This process's id, and whether a process of that id still runs.
uint32_t currentProcessId();
bool processIsAlive(uint32_t id);

// The kinds of files a save leaves beside its targets.
enum class TSaveFileKind { kTemporary, kKept, kJournal };

// The end of a file name that a save makes: ".~" + 16 hex digits + ".tmp", ".old" or ".jnl".
std::string saveFileSuffix(const std::string& saveId, TSaveFileKind kind);
// A new save's id: this process's id and a random number, as 16 hex digits.
std::string newSaveId();

// Reads the end of a file name made by a save: true when name is prefix + a save suffix (any
// name before the suffix for an empty prefix), with the writer's process id (0 for the older
// names of 8 digits, which carried none).
bool parseSaveFileName(std::string_view name, std::string_view prefix, TSaveFileKind& kind,
                       uint32_t& writer);

// One target of a save as its journal records it.
struct TJournalPart {
  std::string target;
  std::string temporary;
  std::string kept;        // empty when the target did not exist before the save
  TFileIdentity identity;  // the temporary's, so also the new target's once renamed
};

struct TSaveJournal {
  uint32_t writer = 0;
  std::vector<TJournalPart> parts;
  std::vector<std::string> copies;  // the journal's own paths, one per folder
};

// The most a journal may take (a save of a few files with their paths).
inline constexpr size_t kJournalBound = size_t{1} << 20;

// The journal as its file holds it, and back. False when the bytes are not a whole journal.
std::string journalText(const TSaveJournal& journal);
bool readSaveJournal(std::span<const uint8_t> bytes, TSaveJournal& journal);

// Finishes or undoes the save the journal describes, then removes the journal's copies and the
// kept old files. The set is whole afterwards (all new, or all old where a temporary is gone).
void completeSave(const TSaveJournal& journal);

// Finishes or undoes every save in the folder of path whose writer stopped part way (its
// journal is still there). Loads of files that are saved together call it before reading.
void finishInterruptedSaves(const std::string& path);

// The same for one folder, with its lock already held (used by saves).
void finishInterruptedSavesIn(const std::string& folder);

// The hidden file in a folder that Windows saves lock (POSIX locks the folder itself); it is
// there only while a save holds it.
inline constexpr const char* kFolderLockName = "~tavorin-save.lock";

// An exclusive lock on a folder for as long as the object lives, so that two saves never
// replace targets in one folder at the same time, whichever programs make them. Waits a few
// seconds at most for another holder; a folder that cannot be locked is used unlocked.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& folder);
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  ~TFolderLock();

 private:
  int fd_ = -1;
  void* handle_ = nullptr;  // Windows: the locked file
};

}  // namespace platform
