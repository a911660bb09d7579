// The breadth-first walk of a folder and its subfolders into a list of files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/NameTable.h"

struct TFolderEntry {
  enum class Kind { File, Folder, Other };
  std::string name;
  Kind kind = Kind::Other;
};

// Lists one folder's entries; false when the folder cannot be listed. Tests put their own in
// place of the file system.
using TFolderLister = std::function<bool(const std::string& folder, std::vector<TFolderEntry>&)>;

// The file system's listing. A real folder is a Folder; a regular file, or a link to one, is a
// File; a link to a folder and anything else (devices, pipes, sockets) is Other, so the walk
// never follows a link to a folder. Entries come sorted by name.
bool listFolderEntries(const std::string& folder, std::vector<TFolderEntry>& entries);

class TFolderWalker {
 public:
  TFolderWalker();

  // Empties both lists and walks from the start folder. Each folder of the folder list is
  // listed in turn while the list grows, so the walk is breadth first. Entries whose name
  // begins with "." are passed over; subfolders join the folder list when recurse is set, and
  // files that pass the extension filter join the file list when collectFiles is set.
  void walk(const std::string& startFolder, const TFolderLister& lister = listFolderEntries);

  TNameTable folders;
  TNameTable files;
  bool collectFiles = true;
  bool recurse = true;
  // Files found that the file list cannot hold (a path longer than its names may be, or no
  // memory); they are never renamed.
  std::vector<std::string> overlongFiles;
};
