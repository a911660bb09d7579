// The renaming of every resource file in a folder and its subfolders after the name in its
// header.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "renamer/FolderWalker.h"

// What became of one file of the file list.
struct TRenameResult {
  std::string file;     // the path found by the walk
  std::string renamed;  // the new path, when the file was renamed
  std::string skipped;  // why it was left as it is, when it was not
  bool folder = false;  // file is a folder that could not be listed

  bool wasRenamed() const { return skipped.empty(); }
};

// The reasons a file is left as it is.
namespace skip_reason {
inline constexpr const char* kCannotOpen = "cannot open";
inline constexpr const char* kNotResource = "not a resource header";
inline constexpr const char* kNoItems = "no items";
inline constexpr const char* kNoName = "no name";
inline constexpr const char* kUnsafeName = "unsafe name";
inline constexpr const char* kRenameFailed = "rename failed";
inline constexpr const char* kPathTooLong = "path too long";
inline constexpr const char* kAlreadyNamed = "already named";
inline constexpr const char* kLink = "link to no file";
inline constexpr const char* kNotRegular = "not a regular file";
inline constexpr const char* kCannotList = "cannot list folder";
}  // namespace skip_reason

class TResourceRenamer {
 public:
  // Sounds when a rename fails, or when a name would lead out of the file's folder.
  std::function<void()> beep = [] {};
  // Lists the folders of the walk.
  TFolderLister lister = listFolderEntries;

  // Walks the start folder, then renames every file of the file list in order. Each call
  // starts with empty lists. The results are the files of the list, then the files the list
  // could not hold, the entries named like resources that are no regular file, and the folders
  // that could not be listed (walker().startListed tells whether the start folder was).
  std::vector<TRenameResult> process(const std::string& startFolder, bool removeTypeInfo);

  // "Process" once the folder dialog has closed: chosenPath is the path chosen, or nothing
  // when the dialog was cancelled, which does nothing. The walk starts in the chosen path's
  // folder.
  std::vector<TRenameResult> processChosenPath(const std::optional<std::string>& chosenPath,
                                               bool removeTypeInfo);

  // Reads one file's header and renames it. A file with no readable name, or one that has its
  // header's name already, is left silently; a name that is not a plain file name, or a rename
  // that fails because the new name is taken (a rename never replaces a file), beeps and leaves
  // the file as it is. Only the header is read, never more than kHeaderBound bytes.
  TRenameResult renameFile(const std::string& path, bool removeTypeInfo);

  // The most of a file a header may take: its links and items at their most, and strings far
  // longer than the names they hold.
  static constexpr size_t kHeaderBound = 65536;

  const TFolderWalker& walker() const { return walker_; }

 private:
  TFolderWalker walker_;
  std::vector<uint8_t> bytes_;
};
