// brindle-cli FOLDER [--keep-type-info]
//
// Walks FOLDER and its subfolders and renames every resource file after the name in its
// header, as the dialog's "Process" does. Without --keep-type-info the type information is
// removed from the names, as the dialog's check box is checked when it opens. Prints one JSON
// object per file of the walk: {"file": old path, "renamed": new path} or
// {"file": old path, "skipped": reason}, and {"folder": path, "skipped": reason} for a subfolder
// that cannot be listed. A start folder that cannot be listed is an error (exit status 1).
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "renamer/ResourceRenamer.h"

namespace {

int usage() {
  std::fputs("usage: brindle-cli FOLDER [--keep-type-info]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::useBinaryStandardStreams();
  const std::vector<std::string> args = platform::programArguments(argc, argv);
  std::string folder;
  bool removeTypeInfo = true;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--keep-type-info") {
      removeTypeInfo = false;
    } else if (args[i].empty() || args[i][0] == '-' || !folder.empty()) {
      return usage();
    } else {
      folder = args[i];
    }
  }
  if (folder.empty()) return usage();

  TResourceRenamer renamer;
  const std::vector<TRenameResult> results = renamer.process(folder, removeTypeInfo);
  if (!renamer.walker().startListed) {
    std::fprintf(stderr, "brindle-cli: cannot list the folder %s\n", folder.c_str());
    return 1;
  }
  for (const TRenameResult& result : results) {
    nlohmann::json line = {{result.folder ? "folder" : "file", result.file}};
    if (result.wasRenamed()) {
      line["renamed"] = result.renamed;
    } else {
      line["skipped"] = result.skipped;
    }
    // Names are raw bytes from the files; bytes that are not UTF-8 print as U+FFFD.
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
