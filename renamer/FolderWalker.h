// The breadth-first walk of a folder and its subfolders into a list of files.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/NameTable.h"

struct TFolderEntry {
  // Other: a device, FIFO or socket. Link: a symbolic link that leads to no file (dangling,
  // looping, or to a folder).
  enum class Kind { File, Folder, Other, Link };
  std::string name;
  Kind kind = Kind::Other;
};

// Lists one folder's entries; false when the folder cannot be listed. Tests put their own in
// place of the file system.
using TFolderLister = std::function<bool(const std::string& folder, std::vector<TFolderEntry>&)>;

// The file system's listing. A real folder is a Folder; a regular file, or a link to one, is a
// File; a link to a folder, a dangling or looping link is a Link, so the walk never follows a
// link to a folder; anything else (devices, pipes, sockets) is Other. Entries come sorted by
// name.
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
  // Entries that pass the extension filter but are no regular file, with their kind (Link or
  // Other); and the folders that could not be listed, the start folder first when it could not.
  std::vector<std::pair<std::string, TFolderEntry::Kind>> passedOver;
  std::vector<std::string> unlistedFolders;
  // Whether the start folder itself could be listed.
  bool startListed = false;
};
