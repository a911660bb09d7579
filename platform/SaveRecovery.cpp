#include "platform/SaveRecovery.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "platform/FileIO.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"

#include "platform/Unicode.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace platform {

// ---------------------------------------------------------------------------------------------
// Files and processes

bool fileIdentity(const std::string& path, TFileIdentity& identity) {
  identity = {};
#if !defined(_WIN32)
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return false;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.number = static_cast<uint64_t>(status.st_ino);
  return true;
#else
  // The volume and the file's number, of the link itself where it is one (as lstat).
  HANDLE handle = CreateFileW(
      widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
#endif
}

uint32_t currentProcessId() {
#if !defined(_WIN32)
  return static_cast<uint32_t>(::getpid());
#else
  return static_cast<uint32_t>(GetCurrentProcessId());
#endif
}

bool processIsAlive(uint32_t id) {
  if (id == 0) return false;
  if (id == currentProcessId()) return true;
#if !defined(_WIN32)
  if (id > 0x7fffffffu) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#else
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#endif
}

// ---------------------------------------------------------------------------------------------
// Names

namespace {

const char* kindEnd(TSaveFileKind kind) {
  switch (kind) {
    case TSaveFileKind::kTemporary:
      return ".tmp";
    case TSaveFileKind::kKept:
      return ".old";
    case TSaveFileKind::kJournal:
      break;
  }
  return ".jnl";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string saveFileSuffix(const std::string& saveId, TSaveFileKind kind) {
  return ".~" + saveId + kindEnd(kind);
}

std::string newSaveId() {
  static std::mt19937 random{std::random_device{}()};
  char id[24];
  std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(currentProcessId()),
                static_cast<unsigned>(random()));
  return id;
}

bool parseSaveFileName(std::string_view name, std::string_view prefix, TSaveFileKind& kind,
                       uint32_t& writer) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  if (end == ".tmp") {
    kind = TSaveFileKind::kTemporary;
  } else if (end == ".old") {
    kind = TSaveFileKind::kKept;
  } else if (end == ".jnl") {
    kind = TSaveFileKind::kJournal;
  } else {
    return false;
  }
  // The digits: sixteen, or eight in the older names, which carried no process id (and were
  // never given to journals).
  for (const size_t digits : {size_t{16}, size_t{8}}) {
    if (digits == 8 && kind == TSaveFileKind::kJournal) break;
    const size_t suffix = 2 + digits + 4;
    if (name.size() <= suffix) continue;
    const size_t at = name.size() - suffix;
    if (name[at] != '.' || name[at + 1] != '~') continue;
    if (!prefix.empty() && name.substr(0, at) != prefix) continue;
    uint32_t value = 0;
    bool hex = true;
    for (size_t i = 0; i < digits && hex; ++i) {
      const int v = hexValue(name[at + 2 + i]);
      hex = v >= 0;
      if (hex && i < 8) value = value * 16 + static_cast<uint32_t>(v);
    }
    if (!hex) continue;
    writer = digits == 16 ? value : 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The journal's text: a first line, the writer, the parts and the copies, each path as its
// length and its bytes, and "end". Paths may hold any byte.

namespace {

constexpr std::string_view kJournalFirstLine = "TavorinSaveJournal 1\n";
constexpr size_t kMostJournalParts = 64;

void appendPath(std::string& text, const std::string& path) {
  text += std::to_string(path.size());
  text += ' ';
  text += path;
  text += '\n';
}

class TJournalCursor {
 public:
  explicit TJournalCursor(std::string_view text) : text_(text) {}

  bool literal(std::string_view expected) {
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }
  // Decimal digits up to the next blank or line end, which is taken too; no leading zero, so
  // that each number has one text.
  bool number(uint64_t& value, char end) {
    value = 0;
    size_t digits = 0;
    if (pos_ + 1 < text_.size() && text_[pos_] == '0' && text_[pos_ + 1] >= '0' &&
        text_[pos_ + 1] <= '9') {
      return false;
    }
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (++digits > 19) return false;
      value = value * 10 + static_cast<uint64_t>(text_[pos_++] - '0');
    }
    return digits > 0 && literal(std::string_view(&end, 1));
  }
  bool path(std::string& out) {
    uint64_t length = 0;
    if (!number(length, ' ') || length > text_.size() - pos_) return false;
    out.assign(text_.substr(pos_, static_cast<size_t>(length)));
    pos_ += static_cast<size_t>(length);
    return literal("\n");
  }
  bool atEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string journalText(const TSaveJournal& journal) {
  std::string text(kJournalFirstLine);
  text += "writer " + std::to_string(journal.writer) + "\n";
  text += "parts " + std::to_string(journal.parts.size()) + "\n";
  for (const TJournalPart& part : journal.parts) {
    appendPath(text, part.target);
    appendPath(text, part.temporary);
    appendPath(text, part.kept);
    text +=
        std::to_string(part.identity.device) + " " + std::to_string(part.identity.number) + "\n";
  }
  text += "copies " + std::to_string(journal.copies.size()) + "\n";
  for (const std::string& copy : journal.copies) appendPath(text, copy);
  text += "end\n";
  return text;
}

bool readSaveJournal(std::span<const uint8_t> bytes, TSaveJournal& journal) {
  journal = {};
  if (bytes.size() > kJournalBound) return false;
  TJournalCursor in(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  uint64_t writer = 0, parts = 0, copies = 0;
  if (!in.literal(kJournalFirstLine) || !in.literal("writer ") || !in.number(writer, '\n') ||
      writer > 0xffffffffu || !in.literal("parts ") || !in.number(parts, '\n') || parts == 0 ||
      parts > kMostJournalParts) {
    return false;
  }
  journal.writer = static_cast<uint32_t>(writer);
  for (uint64_t i = 0; i < parts; ++i) {
    TJournalPart part;
    if (!in.path(part.target) || !in.path(part.temporary) || !in.path(part.kept) ||
        !in.number(part.identity.device, ' ') || !in.number(part.identity.number, '\n') ||
        part.target.empty() || part.temporary.empty()) {
      journal = {};
      return false;
    }
    journal.parts.push_back(std::move(part));
  }
  if (!in.literal("copies ") || !in.number(copies, '\n') || copies == 0 ||
      copies > kMostJournalParts) {
    journal = {};
    return false;
  }
  for (uint64_t i = 0; i < copies; ++i) {
    std::string copy;
    if (!in.path(copy) || copy.empty()) {
      journal = {};
      return false;
    }
    journal.copies.push_back(std::move(copy));
  }
  if (!in.literal("end\n") || !in.atEnd()) {
    journal = {};
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Finishing or undoing a save

namespace {

bool hasIdentity(const std::string& path, const TFileIdentity& expected) {
  TFileIdentity found;
  return fileIdentity(path, found) && found == expected;
}

void syncFolderOf(const std::string& path) {
#if !defined(_WIN32)
  std::string folder = parentFolder(path);
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  (void)path;
#endif
}

}  // namespace

void completeSave(const TSaveJournal& journal) {
  // Each target is either replaced already (it is the temporary, renamed), still waiting (its
  // temporary is there), or neither: then the new set cannot be made whole.
  std::vector<bool> replaced(journal.parts.size()), waiting(journal.parts.size());
  bool whole = true;
  for (size_t i = 0; i < journal.parts.size(); ++i) {
    const TJournalPart& part = journal.parts[i];
    replaced[i] = hasIdentity(part.target, part.identity);
    waiting[i] = !replaced[i] && hasIdentity(part.temporary, part.identity);
    whole = whole && (replaced[i] || waiting[i]);
  }
  if (whole) {
    for (size_t i = 0; i < journal.parts.size() && whole; ++i) {
      const TJournalPart& part = journal.parts[i];
      if (!waiting[i]) continue;
      whole = renameReplacing(part.temporary, part.target);
      if (whole) {
        replaced[i] = true;
        waiting[i] = false;
      }
    }
  }
  if (!whole) {
    // Back to the old set: every replaced target gets its old file again, or goes when it is
    // new; a kept file that is gone leaves the new one rather than nothing.
    for (size_t i = 0; i < journal.parts.size(); ++i) {
      const TJournalPart& part = journal.parts[i];
      if (replaced[i]) {
        std::error_code ec;
        if (part.kept.empty()) {
          fs::remove(part.target, ec);
        } else if (fs::exists(fs::symlink_status(part.kept, ec))) {
          renameReplacing(part.kept, part.target);
        }
      }
      if (waiting[i]) removeFile(part.temporary);
    }
  }
  for (const TJournalPart& part : journal.parts) syncFolderOf(part.target);
  for (const std::string& copy : journal.copies) {
    removeFile(copy);
    syncFolderOf(copy);
  }
  for (const TJournalPart& part : journal.parts) {
    if (!part.kept.empty()) removeFile(part.kept);
  }
}

void finishInterruptedSavesIn(const std::string& folder) {
  TFolderList list;
  if (!list.read(folder)) return;
  for (size_t i = 0; i < list.size(); ++i) {
    TSaveFileKind kind;
    uint32_t writer = 0;
    if (!list.isRegular(i) || !parseSaveFileName(list.name(i), "", kind, writer)) continue;
    if (kind != TSaveFileKind::kJournal || processIsAlive(writer)) continue;
    const std::string path = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(list.name(i)));
    std::vector<uint8_t> bytes;
    TSaveJournal journal;
    if (readFileBounded(path, kJournalBound, bytes) == TReadStatus::kOk &&
        readSaveJournal(bytes, journal)) {
      completeSave(journal);
    }
    // A journal that is not whole was being written when its save stopped: no target had
    // been replaced yet, and its temporaries are stale like any other.
    removeFile(path);
  }
}

void finishInterruptedSaves(const std::string& path) {
  std::string folder = parentFolder(path);
  if (folder.empty()) folder = ".";
  TFolderLock lock(folder);
  finishInterruptedSavesIn(folder);
}

// ---------------------------------------------------------------------------------------------
// Folder locks

TFolderLock::TFolderLock(const std::string& folder) {
#if !defined(_WIN32)
  fd_ = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd_ < 0) return;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > giveUp) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#else
  // Windows locks no folder: a lock file in it, locked by LockFileEx, which every program on
  // every machine that saves into the folder (a share too) meets, and which the system
  // releases when its holder ends however it ends. The file is hidden and goes with its last
  // handle; one that a crash of the system left behind is taken over.
  const std::wstring path = widen(folder + "\\" + kFolderLockName);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // Refused while the last holder's file is being deleted: tried again.
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE) {
      OVERLAPPED start = {};
      if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        handle_ = file;
        return;
      }
      CloseHandle(file);
    } else if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      return;  // a folder where nothing can be made is used unlocked
    } else if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetLastError() == ERROR_FILE_NOT_FOUND) {
      return;  // refused with no lock file there: a folder this user may not write to
    }
    if (std::chrono::steady_clock::now() > giveUp) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
#endif
}

TFolderLock::~TFolderLock() {
#if !defined(_WIN32)
  if (fd_ >= 0) ::close(fd_);
#else
  // Closing the handle releases the lock and deletes the file.
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
#endif
}

}  // namespace platform
