/*
 * Turns a start folder into a list of results, one for each file tried or entry passed over.
 * process lets the walker finish its lists, then sends each listed path through renameFile, which
 * reads the header, builds the new name, checks it and renames within the same folder. Failures do
 * not stop the run; they become a skip reason in the result. The walker's lists and the byte
 * buffer are members reused between calls, so one object should not run two calls at once.
 */
#include "renamer/ResourceRenamer.h"

#include <cstdio>

#include "platform/FileIO.h"
#include "renamer/NameRules.h"
#include "renamer/ResourceHeader.h"

namespace {

// Headers are small: the first bytes are read, and more (up to the bound) only when the header
// runs past them.
constexpr size_t kHeaderPrefixBytes = 4096;

// Named arrives here only with an empty name, which is reported as no name.
const char* skipReasonFor(THeaderStatus status) {
  switch (status) {
    case THeaderStatus::NotResource:
      return skip_reason::kNotResource;
    case THeaderStatus::NoItems:
      return skip_reason::kNoItems;
    case THeaderStatus::NoName:
    case THeaderStatus::Named:
      break;
  }
  return skip_reason::kNoName;
}

}  // namespace

TRenameResult TResourceRenamer::renameFile(const std::string& path, bool removeTypeInfo) {
  TRenameResult result;
  result.file = path;

  // Only a regular file is opened, and never in a way that could wait (a FIFO, a device).
  platform::TInputFile file;
  bytes_.resize(kHeaderPrefixBytes);
  // A failed open and a failed read both end as a negative count and share one skip reason.
  const long count = file.open(path) ? file.readSome(0, bytes_.data(), bytes_.size()) : -1;
  if (count < 0) {
    result.skipped = skip_reason::kCannotOpen;
    return result;
  }
  TResourceHeader header;
  THeaderStatus status = readResourceHeader(
      std::span<const uint8_t>(bytes_.data(), static_cast<size_t>(count)), header);
  // These outcomes may just mean that the prefix cut the header off. NoItems, or NoName with
  // another item type, would not change with more bytes.
  const bool ranOut = status == THeaderStatus::NotResource ||
                      (status == THeaderStatus::NoName && isRenamedItemType(header.firstItemType));
  // Fewer than 4096 bytes is taken as the whole file, so a second read would bring nothing new.
  if (ranOut && static_cast<size_t>(count) == kHeaderPrefixBytes) {
    bytes_.resize(kHeaderBound);
    // Reads from offset 0 again because the parser needs the header from its start; it also resets
    // the header fields.
    const long more = file.readSome(0, bytes_.data(), bytes_.size());
    if (more < 0) {
      result.skipped = skip_reason::kCannotOpen;
      return result;
    }
    status = readResourceHeader(std::span<const uint8_t>(bytes_.data(), static_cast<size_t>(more)),
                                header);
  }
  // Closed before the rename, since some systems refuse to rename an open file.
  file.close();
  if (status != THeaderStatus::Named || header.name.empty()) {
    result.skipped = skipReasonFor(status);
    return result;
  }

  // The name comes from the file: it must name a file in this folder and nothing else.
  const std::string newName = renamedFileName(header.name, removeTypeInfo);
  if (!isSafeFileName(newName)) {
    result.skipped = skip_reason::kUnsafeName;
    beep();
    return result;
  }
  const std::string newPath = folderPartOf(path) + newName;
  // Must precede the rename, which never replaces a file: the file's own name could otherwise
  // count as taken and cause a beep.
  if (newPath == path) {
    result.skipped = skip_reason::kAlreadyNamed;
    return result;
  }
  if (!platform::renameNoReplace(path, newPath)) {
    result.skipped = skip_reason::kRenameFailed;
    beep();
    return result;
  }
  // skipped stays empty here, which is what wasRenamed() tests.
  result.renamed = newPath;
  return result;
}

std::vector<TRenameResult> TResourceRenamer::process(const std::string& startFolder,
                                                     bool removeTypeInfo) {
  // The walk is complete before the first rename, so new names cannot turn up in a listing still
  // in progress.
  walker_.walk(startFolder, lister);
  std::vector<TRenameResult> results;
  results.reserve(static_cast<size_t>(walker_.files.count()) + walker_.overlongFiles.size());
  for (int i = 0; i < walker_.files.count(); ++i) {
    const char* path = walker_.files.name(i);
    if (!path) continue;
    // List order decides conflicts: when two files in one folder lead to the same new name, the
    // first gets it and the second is reported as a failed rename.
    results.push_back(renameFile(path, removeTypeInfo));
  }
  const auto passOver = [&](const std::string& path, const char* reason) {
    TRenameResult result;
    result.file = path;
    result.skipped = reason;
    results.push_back(std::move(result));
  };
  for (const std::string& path : walker_.overlongFiles) passOver(path, skip_reason::kPathTooLong);
  for (const auto& [path, kind] : walker_.passedOver) {
    passOver(path,
             kind == TFolderEntry::Kind::Link ? skip_reason::kLink : skip_reason::kNotRegular);
  }
  for (const std::string& folder : walker_.unlistedFolders) {
    passOver(folder, skip_reason::kCannotList);
    // passOver has just appended this folder's result, so back() is the one to mark.
    results.back().folder = true;
  }
  return results;
}

std::vector<TRenameResult> TResourceRenamer::processChosenPath(
    const std::optional<std::string>& chosenPath, bool removeTypeInfo) {
  if (!chosenPath) return {};
  // "/pkg/x.5gd" starts the walk in "/pkg". A bare folder path "/pkg/sub" would start there too,
  // so callers that already hold a folder use process instead.
  const std::optional<std::string> folder = startFolderFromChosenPath(*chosenPath);
  if (!folder) return {};
  return process(*folder, removeTypeInfo);
}
