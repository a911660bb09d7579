// Whole-file reads, atomic saves and a rename that never replaces.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Reads a whole file into bytes. Returns false when it cannot be opened or read.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes);

// Renames from to to, failing (false) when to already exists. Never replaces a file, on any
// file system: Windows rename semantics, which some callers rely on.
bool renameNoReplace(const std::string& from, const std::string& to);

// Renames from to to, replacing to when it exists. Atomic on one file system.
bool renameReplacing(const std::string& from, const std::string& to);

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

  // Opens the temporary file; binary selects "wb", else "wt". False when it cannot be made.
  bool open(const std::string& target, bool binary);
  FILE* file() const { return file_; }
  // Flushes, closes and renames over the target. False (and the target untouched) on any
  // write error seen on the stream or when the rename fails.
  bool commit();
  void abandon();

 private:
  FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

// Writes bytes to path atomically (see TAtomicFile).
bool writeFileAtomic(const std::string& path, const void* data, size_t size);

}  // namespace platform
