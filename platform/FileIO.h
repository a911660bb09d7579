// Reading game and user files with a bound, atomic saves of one file or of several, and a
// rename that never replaces.
//
// Reads take regular files only: a FIFO, a device, a socket or a folder named like a game
// file "cannot be opened", and is never opened in a way that could block. Each reader says how
// much its format can need; a file past that bound is refused without being read.
//
// Saves write temporary files beside their targets and rename them over the targets. Only
// regular files are replaced: a symbolic link is followed and the file it names is replaced
// (the link stays); a device, FIFO, socket or folder as the target is refused before anything
// is written. Temporaries are named after their target and their writer's process id
// ("name.~<pid><random>.tmp", see SaveRecovery.h), so the next save of a target removes what a
// killed save left behind, and never what a save still running is writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The most a text format, or a binary one whose header gives no size of its own, is read.
inline constexpr uint64_t kTextFileBound = uint64_t{256} << 20;
inline constexpr uint64_t kGameFileBound = kTextFileBound;

enum class TReadStatus {
  kOk,
  kCannotOpen,  // missing, unreadable, or not a regular file
  kTooLarge,    // past the caller's bound: nothing was kept
  kReadError,
};

// A regular file opened for reading.
class TInputFile {
 public:
  TInputFile() = default;
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;
  ~TInputFile() { close(); }

  // Closes the file open before. False when the path is missing, unreadable or not a regular
  // file; a FIFO or a device is refused without waiting for it.
  bool open(const std::string& path);
  void close();
  bool isOpen() const;
  // The size of the file when it was opened.
  uint64_t size() const { return size_; }
  // Reads n bytes at the offset; false when they cannot all be read.
  bool readAt(uint64_t offset, void* out, size_t n);
  // Reads up to n bytes at the offset: the number read (less at the end of the file), or -1
  // on a read error.
  long readSome(uint64_t offset, void* out, size_t n);
  // Reads the whole file when it holds at most bound bytes, else kTooLarge with nothing kept.
  TReadStatus readAll(uint64_t bound, std::vector<uint8_t>& bytes);

 private:
  int fd_ = -1;
  void* file_ = nullptr;  // the stdio stream where there is no POSIX
  uint64_t size_ = 0;
};

// Reads a whole regular file of at most bound bytes; bytes is empty on any failure.
TReadStatus readFileBounded(const std::string& path, uint64_t bound, std::vector<uint8_t>& bytes);

// readFileBounded with a reader's messages: nullptr on success, tooLarge for a file past the
// bound, cannotOpen for any other failure.
const char* readFileOrMessage(const std::string& path, uint64_t bound, std::vector<uint8_t>& bytes,
                              const char* cannotOpen, const char* tooLarge);

// Reads a whole regular file of at most kGameFileBound bytes. False otherwise.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes);

// Renames from to to, failing (false) when to already exists. Never replaces a file, on any
// file system: Windows rename semantics, which some callers rely on.
bool renameNoReplace(const std::string& from, const std::string& to);

// Renames from to to, replacing to when it exists. Atomic on one file system.
bool renameReplacing(const std::string& from, const std::string& to);

// The file a save of target writes: target itself, or the file its symbolic links lead to.
// False when that is not a regular file and not absent (a folder, device, FIFO, socket, a
// link loop): such a target is never replaced.
bool saveTargetOf(const std::string& target, std::string& resolved);

// A save of a user's file: everything is written to a temporary file beside the target, and
// only a successful commit renames it over the target. A save that fails or is abandoned
// (the object is destroyed without commit) removes the temporary file and leaves the old
// target untouched.
class TAtomicFile {
 public:
  TAtomicFile() = default;
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  ~TAtomicFile();

  // Opens the temporary file; binary selects "wb", else "wt". False when it cannot be made or
  // when the target may not be replaced (see saveTargetOf).
  bool open(const std::string& target, bool binary);
  FILE* file() const { return file_; }
  // Flushes, syncs, closes and renames over the target. False (and the target untouched) on
  // any write error seen on the stream, a failed flush, sync or close, a target that is no
  // longer a regular file, or a failed rename.
  bool commit();
  void abandon();
  // Why the save failed: the file and the system's reason ("/a/b.psl: No space left on
  // device"); empty when it did not.
  const std::string& failure() const { return failure_; }
  // Records why the save fails (the first reason stays); error 0 for a target that may not
  // be replaced.
  void fail(const std::string& path, int error);

 private:
  friend class TMultiFileSave;
  bool finishWriting();

  FILE* file_ = nullptr;
  std::string failure_;
  std::string target_;  // the resolved target
  std::string temp_;
  bool existed_ = false;
};

// Writes bytes to path atomically (see TAtomicFile).
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

// Why the last save that failed in this process failed ("/a/b.psl: No space left on device"),
// or empty; each save clears it when it begins.
const std::string& lastSaveFailure();
void clearSaveFailure();
// A failed save's message as a user reads it: the message, then on a line of its own why the
// save failed, when one has failed since the last clearSaveFailure.
std::string withSaveFailure(const std::string& message);

// The steps of a save of several files, as the test hook sees them.
enum class TSaveStep {
  kFinish,   // a temporary file is flushed, synced and closed
  kKeepOld,  // the old target is kept aside, to be put back should a later step fail
  kJournal,  // the save's journal is written into one of the folders (file: the folder's)
  kReplace,  // the temporary file is renamed over its target
  kCleanUp,  // every target is replaced; the journals and kept files go (the answer is not
             // taken: the save has succeeded)
};

// A save of several files that belong together: either every target is replaced or none is,
// also when the program is killed part way (see SaveRecovery.h: the next load or save of the
// set finishes or undoes it). Every temporary file is written in full before the first target
// is replaced; targets are replaced in the order they were added, so the file that refers to
// the others goes last. A failure while replacing puts back the targets replaced so far. Two
// saves into one folder replace their targets one after the other, never mixed.
class TMultiFileSave {
 public:
  TMultiFileSave() = default;
  TMultiFileSave(const TMultiFileSave&) = delete;
  TMultiFileSave& operator=(const TMultiFileSave&) = delete;
  ~TMultiFileSave();

  // Adds a file: its stream, or nullptr when the temporary file cannot be made or the target
  // may not be replaced; the whole save then fails at commit.
  FILE* add(const std::string& target, bool binary);
  bool add(const std::string& target, const void* data, size_t size);
  // False when any file failed; no target is then changed.
  bool commit();
  void abandon();
  // Why the save failed (see TAtomicFile::failure).
  const std::string& failure() const { return failure_; }

  // For tests: asked before each step of every commit (the step and the file's position);
  // false makes that step fail.
  static std::function<bool(TSaveStep step, size_t file)> testHook;

 private:
  struct TPart {
    TAtomicFile file;
    std::string kept;  // the old target kept aside while the targets are replaced
  };
  bool keepOld(TPart& part);
  bool writeJournals(const std::vector<std::string>& folders, std::vector<std::string>& copies);

  std::vector<std::unique_ptr<TPart>> parts_;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace platform
