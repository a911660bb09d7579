#include "platform/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/FolderList.h"
#include "platform/Paths.h"
#include "platform/SaveRecovery.h"
#include "platform/Unicode.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
// After windows.h.
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace platform {

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

#if !defined(_WIN32)

// A descriptor of the regular file at path, and its size; -1 for anything else.
int openRegularForReading(const std::string& path, uint64_t& size) {
  size = 0;
  // Non-blocking, so that a FIFO without a writer cannot hold the open; nothing but a regular
  // file is kept open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file never wait whatever the flag says, so it stays set.
  size = static_cast<uint64_t>(status.st_size);
  return fd;
}

#else

// An unbuffered stream on the regular file at path, and its size; nullptr for anything else.
// The file is opened first and asked what it is, so a device named like a file (CON, NUL, AUX,
// COM1) or a pipe is never read.
FILE* openRegularStream(const std::string& path, uint64_t& size) {
  size = 0;
  HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "rb");
  if (!file) {
    _close(fd);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file;
}

#endif

}  // namespace

bool TInputFile::open(const std::string& path) {
  close();
#if !defined(_WIN32)
  fd_ = openRegularForReading(path, size_);
#else
  file_ = openRegularStream(path, size_);
#endif
  return isOpen();
}

void TInputFile::close() {
#if !defined(_WIN32)
  if (fd_ >= 0) ::close(fd_);
#else
  if (file_) std::fclose(static_cast<FILE*>(file_));
#endif
  fd_ = -1;
  file_ = nullptr;
  size_ = 0;
}

bool TInputFile::isOpen() const {
  return fd_ >= 0 || file_ != nullptr;
}

long TInputFile::readSome(uint64_t offset, void* out, size_t n) {
  uint8_t* to = static_cast<uint8_t*>(out);
  size_t got = 0;
#if !defined(_WIN32)
  if (fd_ < 0) return -1;
  while (got < n) {
    const ssize_t r = ::pread(fd_, to + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
#else
  FILE* file = static_cast<FILE*>(file_);
  if (!file) return -1;
  if (_fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) return -1;
  got = std::fread(to, 1, n, file);
  if (std::ferror(file)) return -1;
#endif
  return static_cast<long>(got);
}

bool TInputFile::readAt(uint64_t offset, void* out, size_t n) {
  return readSome(offset, out, n) == static_cast<long>(n);
}

TReadStatus TInputFile::readAll(uint64_t bound, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!isOpen()) return TReadStatus::kCannotOpen;
  if (size_ > bound) return TReadStatus::kTooLarge;
  try {
    bytes.resize(static_cast<size_t>(size_));
    const long got = readSome(0, bytes.data(), bytes.size());
    if (got < 0) {
      bytes.clear();
      return TReadStatus::kReadError;
    }
    bytes.resize(static_cast<size_t>(got));
    // A file that grew since it was opened is read on, up to the bound.
    uint8_t chunk[65536];
    for (;;) {
      const long more = readSome(bytes.size(), chunk, sizeof chunk);
      if (more < 0) {
        bytes.clear();
        return TReadStatus::kReadError;
      }
      if (more == 0) break;
      if (bytes.size() + static_cast<size_t>(more) > bound) {
        bytes.clear();
        return TReadStatus::kTooLarge;
      }
      bytes.insert(bytes.end(), chunk, chunk + more);
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return TReadStatus::kReadError;
  }
  return TReadStatus::kOk;
}

TReadStatus readFileBounded(const std::string& path, uint64_t bound, std::vector<uint8_t>& bytes) {
  bytes.clear();
  TInputFile file;
  if (!file.open(path)) return TReadStatus::kCannotOpen;
  return file.readAll(bound, bytes);
}

const char* readFileOrMessage(const std::string& path, uint64_t bound, std::vector<uint8_t>& bytes,
                              const char* cannotOpen, const char* tooLarge) {
  switch (readFileBounded(path, bound, bytes)) {
    case TReadStatus::kOk:
      return nullptr;
    case TReadStatus::kTooLarge:
      return tooLarge;
    case TReadStatus::kCannotOpen:
    case TReadStatus::kReadError:
      break;
  }
  return cannotOpen;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  return readFileBounded(path, kGameFileBound, bytes) == TReadStatus::kOk;
}

// ---------------------------------------------------------------------------------------------
// Renames

bool renameNoReplace(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0) != 0;
#else
#if defined(SYS_renameat2)
  // RENAME_NOREPLACE: the kernel refuses atomically when the target exists.
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // File systems without the flag: a hard link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
#endif
}

bool renameReplacing(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(pathFromUtf8(from), pathFromUtf8(to), ec);
  if (ec) errno = ec.value();
  return !ec;
}

// ---------------------------------------------------------------------------------------------
// Saves

namespace {

// What a save may do with a path as it is now.
enum class TTargetState { kAbsent, kRegular, kRefused };

TTargetState followTarget(const std::string& target, std::string& resolved) {
#if defined(_WIN32)
  // A device's reserved name is the device in every folder: never a file to replace.
  if (isReservedDeviceName(fileName(target))) return TTargetState::kRefused;
  // The target under the spelling its folder holds, which the save keeps ("Poses.psl" saved
  // as "poses.psl" stays "Poses.psl").
  fs::path path = pathFromUtf8(findCaseInsensitive(target));
#else
  fs::path path = pathFromUtf8(target);
#endif
  // As many links as the system itself follows before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) {
      resolved = utf8FromPath(path);
      return TTargetState::kAbsent;
    }
    if (ec) return TTargetState::kRefused;
    if (fs::is_symlink(status)) {
      const fs::path link = fs::read_symlink(path, ec);
      if (ec) return TTargetState::kRefused;
      path = link.is_absolute() ? link : path.parent_path() / link;
      continue;
    }
    if (!fs::is_regular_file(status)) return TTargetState::kRefused;
#if defined(_WIN32)
    // A read-only file stays as it is: Windows would refuse its replacement only at the end.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return TTargetState::kRefused;
    }
#endif
    resolved = utf8FromPath(path);
    return TTargetState::kRegular;
  }
  return TTargetState::kRefused;
}

std::string folderOf(const std::string& path) {
  const std::string folder = parentFolder(path);
  return folder.empty() ? std::string(".") : folder;
}

// Finishes what saves into the target's folder left part way, then removes the temporaries
// and kept files that earlier saves of the target left behind when they were killed. Those
// of a save still running stay.
void removeStaleTemporaries(const std::string& resolved) {
  const std::string folder = folderOf(resolved);
  const std::string name = fileName(resolved);
  TFolderLock lock(folder);
  finishInterruptedSavesIn(folder);
  TFolderList list;
  if (!list.read(folder)) return;
  for (size_t i = 0; i < list.size(); ++i) {
    TSaveFileKind kind;
    uint32_t writer = 0;
    if (list.isFolder(i) || !parseSaveFileName(list.name(i), name, kind, writer)) continue;
    if (kind == TSaveFileKind::kJournal || processIsAlive(writer)) continue;
    const fs::path stale = pathFromUtf8(folder) / pathFromUtf8(list.name(i));
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(stale, ec))) fs::remove(stale, ec);
  }
}

std::string temporaryName(const std::string& resolved, TSaveFileKind kind) {
  return resolved + saveFileSuffix(newSaveId(), kind);
}

void syncFolder(const std::string& folder) {
#if !defined(_WIN32)
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  (void)folder;
#endif
}

// The target as it must still be just before it is replaced: the same regular file, or still
// absent, never a device, FIFO or folder that took its place.
bool stillReplaceable(const std::string& resolved) {
  std::string again;
  return followTarget(resolved, again) != TTargetState::kRefused && again == resolved;
}

std::string& saveFailure() {
  static std::string failure;
  return failure;
}

std::string failureText(const std::string& path, int error) {
  if (error == 0) return path + ": cannot be replaced (not a regular file)";
  return path + ": " + std::strerror(error);
}

// Writes a whole journal to a new file of that name and syncs it.
int writeJournalFile(const std::string& path, const std::string& text) {
  FILE* file = openNewFile(path, true);
  if (!file) return errno ? errno : EIO;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
#if !defined(_WIN32)
  ok = ok && ::fsync(fileno(file)) == 0;
#endif
  int error = ok ? 0 : (errno ? errno : EIO);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno ? errno : EIO;
  }
  if (!ok) removeFile(path);
  return error;
}

}  // namespace

const std::string& lastSaveFailure() {
  return saveFailure();
}

void clearSaveFailure() {
  saveFailure().clear();
}

std::string withSaveFailure(const std::string& message) {
  const std::string& reason = saveFailure();
  return reason.empty() ? message : message + "\n" + reason;
}

bool saveTargetOf(const std::string& target, std::string& resolved) {
  return followTarget(target, resolved) != TTargetState::kRefused;
}

TAtomicFile::~TAtomicFile() {
  abandon();
}

void TAtomicFile::fail(const std::string& path, int error) {
  if (failure_.empty()) failure_ = failureText(path, error);
  if (saveFailure().empty()) saveFailure() = failure_;
}

bool TAtomicFile::open(const std::string& target, bool binary) {
  abandon();
  failure_.clear();
  const TTargetState state = followTarget(target, target_);
  if (state == TTargetState::kRefused) {
    target_.clear();
    fail(target, 0);
    return false;
  }
  existed_ = state == TTargetState::kRegular;
  removeStaleTemporaries(target_);
  int error = 0;
  for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
    temp_ = temporaryName(target_, TSaveFileKind::kTemporary);
    // Made new: an existing file, a temporary of another save, is never opened.
    file_ = openNewFile(temp_, binary);
    error = errno;
    if (!file_ && errno != EEXIST) break;
  }
  if (!file_) {
    temp_.clear();
    fail(target_, error ? error : EIO);
    return false;
  }
#if !defined(_WIN32)
  // The new file keeps the permissions of the one it replaces.
  struct stat status;
  if (existed_ && ::stat(target_.c_str(), &status) == 0) {
    ::fchmod(fileno(file_), status.st_mode & 0777);
  }
#endif
  return true;
}

bool TAtomicFile::finishWriting() {
  if (!file_) return false;
  // A write that failed before left its reason in errno, as the flush does.
  const int earlier = std::ferror(file_) ? errno : 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  int error = ok ? 0 : (earlier ? earlier : errno);
#if !defined(_WIN32)
  if (ok) {
    ok = ::fsync(fileno(file_)) == 0;
    if (!ok) error = errno;
  }
#endif
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  file_ = nullptr;
  if (!ok) fail(target_, error ? error : EIO);
  return ok;
}

bool TAtomicFile::commit() {
  if (!file_) return false;
  bool ok = finishWriting();
  if (ok && !stillReplaceable(target_)) {
    ok = false;
    fail(target_, 0);
  }
  if (ok && !renameReplacing(temp_, target_)) {
    ok = false;
    fail(target_, errno ? errno : EIO);
  }
  if (ok) temp_.clear();
  abandon();
  return ok;
}

void TAtomicFile::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    removeFile(temp_);
    temp_.clear();
  }
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size) {
  saveFailure().clear();
  TAtomicFile out;
  if (!out.open(path, true)) return false;
  if (size && std::fwrite(data, 1, size, out.file()) != size) {
    out.fail(path, errno ? errno : EIO);
    return false;
  }
  return out.commit();
}

// ---------------------------------------------------------------------------------------------
// Saves of several files

std::function<bool(TSaveStep, size_t)> TMultiFileSave::testHook;

TMultiFileSave::~TMultiFileSave() {
  abandon();
}

FILE* TMultiFileSave::add(const std::string& target, bool binary) {
  if (parts_.empty()) {
    saveFailure().clear();
    failure_.clear();
  }
  auto part = std::make_unique<TPart>();
  if (!part->file.open(target, binary)) {
    failed_ = true;
    if (failure_.empty()) failure_ = part->file.failure();
  }
  for (const auto& other : parts_) {
    // One file twice in one save: its two versions could not both be the result.
    if (!part->file.target_.empty() && other->file.target_ == part->file.target_) {
      failed_ = true;
      if (failure_.empty()) failure_ = target + ": named twice in one save";
    }
  }
  FILE* stream = failed_ ? nullptr : part->file.file();
  parts_.push_back(std::move(part));
  return stream;
}

bool TMultiFileSave::add(const std::string& target, const void* data, size_t size) {
  FILE* stream = add(target, true);
  if (!stream) return false;
  if (size && std::fwrite(data, 1, size, stream) != size) {
    failed_ = true;
    parts_.back()->file.fail(parts_.back()->file.target_, errno ? errno : EIO);
    if (failure_.empty()) failure_ = parts_.back()->file.failure();
  }
  return !failed_;
}

void TMultiFileSave::abandon() {
  for (const auto& part : parts_) {
    part->file.abandon();
    if (!part->kept.empty()) removeFile(part->kept);
  }
  parts_.clear();
  failed_ = false;
}

// Keeps the old target aside (a second name for the same file where the file system allows it,
// else a copy), so that a failure later, or the next load after a crash, can put it back whole.
bool TMultiFileSave::keepOld(TPart& part) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string kept = temporaryName(part.file.target_, TSaveFileKind::kKept);
    fs::create_hard_link(pathFromUtf8(part.file.target_), pathFromUtf8(kept), ec);
    if (ec && !fs::exists(fs::symlink_status(kept, ec))) {
      ec.clear();
      fs::copy_file(pathFromUtf8(part.file.target_), pathFromUtf8(kept), fs::copy_options::none,
                    ec);
    }
    if (!ec) {
      part.kept = kept;
      return true;
    }
  }
  part.file.fail(part.file.target_, ec.value());
  return false;
}

// Writes the save's journal into each folder it changes, before any target is replaced.
bool TMultiFileSave::writeJournals(const std::vector<std::string>& folders,
                                   std::vector<std::string>& copies) {
  TSaveJournal journal;
  journal.writer = currentProcessId();
  for (const auto& part : parts_) {
    TJournalPart entry;
    entry.target = part->file.target_;
    entry.temporary = part->file.temp_;
    entry.kept = part->kept;
    if (!fileIdentity(entry.temporary, entry.identity)) {
      part->file.fail(entry.target, errno ? errno : EIO);
      return false;
    }
    journal.parts.push_back(std::move(entry));
  }
  const std::string id = newSaveId();
  for (const std::string& folder : folders) {
    // Named after the first of the save's files in that folder.
    for (const auto& part : parts_) {
      if (folderOf(part->file.target_) != folder) continue;
      journal.copies.push_back(part->file.target_ + saveFileSuffix(id, TSaveFileKind::kJournal));
      break;
    }
  }
  const std::string text = journalText(journal);
  for (size_t i = 0; i < journal.copies.size(); ++i) {
    if (testHook && !testHook(TSaveStep::kJournal, i)) return false;
    if (const int error = writeJournalFile(journal.copies[i], text)) {
      parts_.front()->file.fail(journal.copies[i], error);
      return false;
    }
    copies.push_back(journal.copies[i]);
    syncFolder(folders[i]);
  }
  return true;
}

bool TMultiFileSave::commit() {
  const auto allowed = [](TSaveStep step, size_t index) {
    return !testHook || testHook(step, index);
  };
  bool ok = !failed_ && !parts_.empty();

  // The folders the save changes, in the order of their first file; each is locked, so that
  // another save into it waits until this one has replaced all its targets.
  // One folder spelt two ways (Windows: in another case) is locked once.
  std::vector<std::string> folders, keys;
  for (const auto& part : parts_) {
    const std::string folder = folderOf(part->file.target_);
    const std::string key = folderKey(folder);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      folders.push_back(folder);
      keys.push_back(key);
    }
  }
  std::vector<std::string> lockOrder = folders;
  std::sort(lockOrder.begin(), lockOrder.end());
  std::vector<std::unique_ptr<TFolderLock>> locks;
  for (const std::string& folder : lockOrder)
    locks.push_back(std::make_unique<TFolderLock>(folder));

  // Every file is written in full before any target changes.
  for (size_t i = 0; ok && i < parts_.size(); ++i) {
    ok = allowed(TSaveStep::kFinish, i) && parts_[i]->file.finishWriting();
  }
  for (size_t i = 0; ok && i < parts_.size(); ++i) {
    ok = stillReplaceable(parts_[i]->file.target_);
    if (!ok) parts_[i]->file.fail(parts_[i]->file.target_, 0);
  }

  for (size_t i = 0; ok && i < parts_.size(); ++i) {
    TPart& part = *parts_[i];
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(part.file.target_, ec))) continue;
    ok = allowed(TSaveStep::kKeepOld, i) && keepOld(part);
  }
  std::vector<std::string> journals;
  if (ok) ok = writeJournals(folders, journals);

  // The targets are replaced in order; a failure puts back those replaced before it.
  size_t replaced = 0;
  while (ok && replaced < parts_.size()) {
    TAtomicFile& file = parts_[replaced]->file;
    ok = allowed(TSaveStep::kReplace, replaced) && stillReplaceable(file.target_);
    if (ok && !renameReplacing(file.temp_, file.target_)) {
      ok = false;
      file.fail(file.target_, errno ? errno : EIO);
    }
    if (!ok) break;
    file.temp_.clear();
    ++replaced;
  }
  if (!ok) {
    for (size_t i = 0; i < replaced; ++i) {
      TPart& part = *parts_[i];
      if (!part.kept.empty()) {
        // The kept file is the only old copy left: it stays should it fail to go back.
        renameReplacing(part.kept, part.file.target_);
        part.kept.clear();
      } else {
        removeFile(part.file.target_);
      }
    }
  }
  for (const std::string& folder : folders) syncFolder(folder);
  if (ok && testHook) testHook(TSaveStep::kCleanUp, 0);
  for (const std::string& journal : journals) removeFile(journal);
  if (!journals.empty()) {
    for (const std::string& folder : folders) syncFolder(folder);
  }
  if (!ok) {
    for (const auto& part : parts_) {
      if (failure_.empty()) failure_ = part->file.failure();
    }
    if (failure_.empty())
      failure_ =
          parts_.empty() ? std::string() : parts_.back()->file.target_ + ": the save was stopped";
    if (saveFailure().empty()) saveFailure() = failure_;
  }
  abandon();
  return ok;
}

}  // namespace platform
