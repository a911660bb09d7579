#include "renamer/ResourceRenamer.h"

#include <cstdio>

#include "platform/FileIO.h"
#include "renamer/NameRules.h"
#include "renamer/ResourceHeader.h"

namespace {

// Headers are small: the first bytes are read, and the whole file only when the header runs
// past them.
constexpr size_t kHeaderPrefixBytes = 4096;

// Reads up to the buffer's size from the start of the file into it. False when the file
// cannot be opened or read; count is the number of bytes read, and complete tells whether
// they are the whole file.
bool readFilePrefix(const std::string& path, std::vector<uint8_t>& buffer, size_t& count,
                    bool& complete) {
  count = 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  count = std::fread(buffer.data(), 1, buffer.size(), file);
  const bool ok = !std::ferror(file);
  complete = count < buffer.size() || std::fgetc(file) == EOF;
  std::fclose(file);
  if (!ok) count = 0;
  return ok;
}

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

  bytes_.resize(kHeaderPrefixBytes);
  size_t count = 0;
  bool complete = false;
  if (!readFilePrefix(path, bytes_, count, complete)) {
    result.skipped = skip_reason::kCannotOpen;
    return result;
  }
  TResourceHeader header;
  THeaderStatus status = readResourceHeader(std::span<const uint8_t>(bytes_.data(), count), header);
  const bool ranOut = status == THeaderStatus::NotResource ||
                      (status == THeaderStatus::NoName && isRenamedItemType(header.firstItemType));
  if (ranOut && !complete) {
    if (!platform::readFile(path, bytes_)) {
      result.skipped = skip_reason::kCannotOpen;
      return result;
    }
    status = readResourceHeader(bytes_, header);
  }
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
  if (!platform::renameNoReplace(path, newPath)) {
    result.skipped = skip_reason::kRenameFailed;
    beep();
    return result;
  }
  result.renamed = newPath;
  return result;
}

std::vector<TRenameResult> TResourceRenamer::process(const std::string& startFolder,
                                                     bool removeTypeInfo) {
  walker_.walk(startFolder, lister);
  std::vector<TRenameResult> results;
  results.reserve(static_cast<size_t>(walker_.files.count()) + walker_.overlongFiles.size());
  for (int i = 0; i < walker_.files.count(); ++i) {
    const char* path = walker_.files.name(i);
    if (!path) continue;
    results.push_back(renameFile(path, removeTypeInfo));
  }
  for (const std::string& path : walker_.overlongFiles) {
    TRenameResult result;
    result.file = path;
    result.skipped = skip_reason::kPathTooLong;
    results.push_back(std::move(result));
  }
  return results;
}

std::vector<TRenameResult> TResourceRenamer::processChosenPath(
    const std::optional<std::string>& chosenPath, bool removeTypeInfo) {
  if (!chosenPath) return {};
  const std::optional<std::string> folder = startFolderFromChosenPath(*chosenPath);
  if (!folder) return {};
  return process(*folder, removeTypeInfo);
}
