#include "renamer/FolderWalker.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/Unicode.h"
#include "renamer/NameRules.h"

namespace fs = std::filesystem;

bool listFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries) {
  entries.clear();
  std::error_code ec;
  fs::directory_iterator it(platform::pathFromUtf8(folder), ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    TFolderEntry entry;
    entry.name = platform::utf8FromPath(it->path().filename());
    std::error_code statusError;
    const fs::file_status own = it->symlink_status(statusError);
    if (fs::is_directory(own)) {
      entry.kind = TFolderEntry::Kind::Folder;
    } else if (fs::is_regular_file(own)) {
      entry.kind = TFolderEntry::Kind::File;
    } else if (fs::is_symlink(own)) {
      const fs::file_status target = it->status(statusError);
      entry.kind =
          fs::is_regular_file(target) ? TFolderEntry::Kind::File : TFolderEntry::Kind::Link;
    }
    entries.push_back(std::move(entry));
  }
  // Directory order differs between file systems; the walk goes by name so that which of two
  // resources of one name is renamed first does not depend on it.
  std::sort(entries.begin(), entries.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.name < b.name; });
  return true;
}

// The lists hold every path of a walk: a walk of more names than the table's usual retention
// limit must not lose its oldest ones before they are used.
TFolderWalker::TFolderWalker()
    : folders(std::numeric_limits<int>::max()), files(std::numeric_limits<int>::max()) {}

void TFolderWalker::walk(const std::string& startFolder, const TFolderLister& lister) {
  folders.clear();
  files.clear();
  overlongFiles.clear();
  passedOver.clear();
  unlistedFolders.clear();
  startListed = false;
  if (startFolder.empty() || startFolder.size() > TNameTable::kMaxNameLength) {
    unlistedFolders.push_back(startFolder);
    return;
  }
  folders.add(startFolder);

  std::vector<TFolderEntry> entries;
  std::string folder;
  for (int i = 0; i < folders.count(); ++i) {
    const char* held = folders.name(i);
    if (!held) continue;
    folder = held;
    if (!lister(folder, entries)) {
      unlistedFolders.push_back(folder);
      continue;
    }
    if (i == 0) startListed = true;
    for (const TFolderEntry& entry : entries) {
      if (entry.name.empty() || entry.name[0] == '.') continue;
      const std::string path = joinPath(folder, entry.name);
      if (entry.kind == TFolderEntry::Kind::Folder) {
        // A folder whose path the table cannot hold is not walked.
        if (recurse && path.size() <= TNameTable::kMaxNameLength) folders.add(path);
      } else if (entry.kind == TFolderEntry::Kind::File) {
        if (!collectFiles || !passesExtensionFilter(path)) continue;
        if (path.size() > TNameTable::kMaxNameLength || files.add(path) < 0) {
          overlongFiles.push_back(path);
        }
      } else if (collectFiles && passesExtensionFilter(path)) {
        passedOver.emplace_back(path, entry.kind);
      }
    }
  }
}
