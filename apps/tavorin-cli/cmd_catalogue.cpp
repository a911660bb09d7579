// tavorin-cli catalogue [--json] GAMEFOLDER [--path FOLDER]...: the file catalogue of a game
// folder and extra search paths, as the "File Manager" dump or as JSON.
// tavorin-cli why GAMEFOLDER NAME: why a file became the entry it did, or none.
#include <cstdio>

#include "Cli.h"
#include "JsonWriter.h"
#include "assets/Catalogue.h"
#include "model/Skeleton.h"

namespace {

using E = TCatalogueEntry;

// Both commands print kinds through this function, so the catalogue listing and the explanation of
// a file use the same words. A kind without a case here still prints, as "unknown", so a new kind
// needs its own case to be told apart.
const char* kindName(uint8_t kind) {
  switch (kind) {
    case E::kKindMesh:
      return "mesh";
    case E::kKindTexture:
      return "texture";
    case E::kKindSkill:
      return "skill";
    case E::kKindKeyframe:
      return "keyframe";
    default:
      return "unknown";
  }
}

// Loads the start-up skeletons (a failure is reported and the scan goes on, as at start-up)
// and scans the catalogue.
void scan(TFileCatalogue& catalogue, TSkeletonList& skeletons, const std::string& game,
          const std::vector<std::string>& paths) {
  // Messages go to stderr, so stdout carries nothing but the dump or the JSON document.
  if (const char* message = skeletons.loadStartupSkeletons(game, nullptr)) {
    std::fprintf(stderr, "%s\n", message);
  }
  // The game folder goes in first, then the extra folders in the order of the command line, and
  // all of them before reload. The game path arrives absolute from the caller; the extra ones are
  // made absolute here.
  catalogue.addSearchPath(game);
  for (const std::string& path : paths) catalogue.addSearchPath(cliAbsolute(path));
  catalogue.reload(skeletons, nullptr);
  // Entries left out do not change the exit code. The JSON form gives the same count under
  // "leftOut", while this line is printed for both forms.
  if (catalogue.leftOutCount() > 0) {
    std::fprintf(stderr,
                 "%s: %d files and archive members are not catalogued: the catalogue holds at "
                 "most %d names and %d entries\n",
                 game.c_str(), catalogue.leftOutCount(), TFileCatalogue::kMaxNames,
                 TFileCatalogue::kMaxEntries);
  }
}

// Options are taken out of a copy of the arguments, whatever their position, so that exactly the
// game folder must remain: "G --path A --path B" leaves one argument, and a second folder without
// --path gives the usage text.
int runCatalogue(const TCliArgs& input) {
  static const char* usage = "catalogue [--json] GAMEFOLDER [--path FOLDER]...";
  TCliArgs args = input;
  const bool json = cliTakeFlag(args, "--json");
  std::vector<std::string> paths;
  // Each pass takes one --path. When nothing is taken, the missing flag tells the two reasons
  // apart: set, the option stood without its folder, which is a usage error; clear, no --path is
  // left and the loop ends.
  for (;;) {
    std::string value;
    bool missing = false;
    if (!cliTakeOption(args, "--path", value, missing)) {
      if (missing) return cliUsage(usage);
      break;
    }
    paths.push_back(value);
  }
  if (args.size() != 1) return cliUsage(usage);

  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  scan(catalogue, skeletons, cliAbsolute(args[0]), paths);
  if (!json) {
    catalogue.dump(stdout, true, true);
    return 0;
  }
  // Tens of thousands of entries: the document is written as it is made, its keys in the
  // sorted order of the other documents.
  TJsonWriter out(stdout);
  out.beginObject();
  out.key("entries").beginArray();
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    const TCatalogueEntry e = *catalogue.entry(i);
    out.beginObject();
    out.key("age").value(e.age());
    out.key("archive").value(catalogue.isArchived(i));
    out.key("bodyId").value(e.bodyId);
    out.key("build").value(e.build());
    out.key("category").value(catalogue.category(i));
    out.key("file").value(catalogue.filePath(i));
    out.key("index").value(i);
    out.key("kind").value(kindName(e.kind()));
    out.key("name").value(catalogue.displayName(i));
    out.key("part").value(e.part());
    out.key("species").value(e.species());
    out.key("tone").value(e.tone());
    out.endObject();
  }
  out.endArray();
  // Written only when something was left out, and placed here because "leftOut" sorts between
  // "entries" and "searchPaths". A new key must be put at its sorted place too, since the writer
  // keeps the order it is given.
  if (catalogue.leftOutCount() > 0) out.key("leftOut").value(catalogue.leftOutCount());
  out.key("searchPaths").beginArray();
  for (int i = 0; i < catalogue.searchPathCount(); ++i) out.value(catalogue.searchPath(i));
  out.endArray();
  out.key("skeletons").beginObject();
  out.key("cat").value(skeletons.catIndex());
  out.key("dog").value(skeletons.dogIndex());
  out.endObject();
  out.endObject();
  // finish adds the line end, flushes and returns 0, which becomes the exit code.
  return out.finish();
}

// Does not go through scan: only the game folder is a search path, and explain is called without a
// reload before it. Folders that the other command was given with --path therefore play no part in
// the answer.
int runWhy(const TCliArgs& args) {
  static const char* usage = "why GAMEFOLDER NAME";
  if (args.size() != 2) return cliUsage(usage);
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  const std::string game = cliAbsolute(args[0]);
  if (const char* message = skeletons.loadStartupSkeletons(game, nullptr)) {
    std::fprintf(stderr, "%s\n", message);
  }
  catalogue.addSearchPath(game);
  const std::vector<TFileCatalogue::TExplanation> found =
      catalogue.explain(args[1], skeletons, nullptr);
  nlohmann::json files = nlohmann::json::array();
  for (const TFileCatalogue::TExplanation& x : found) {
    // In a braced list like this, the JSON library makes an object when each element is a pair
    // that starts with a string; that is how "directoryRule" becomes a nested object.
    nlohmann::json item = {
        {"file", x.path},
        {"member", x.member},
        {"typeDigit", x.typeDigit},
        {"directoryIndex", x.directoryIndex},
        {"directoryRule", {{"age", x.directory.age}, {"part", x.directory.part}}},
        {"steps", x.steps},
        {"outcome", x.outcome}};
    // A negative index means the file became no entry. The key is then written as null, so a
    // reader finds "entry" in each item and can test its value.
    if (x.entry >= 0) {
      const TCatalogueEntry e = *catalogue.entry(x.entry);
      item["entry"] = {{"index", x.entry},
                       {"kind", kindName(e.kind())},
                       {"name", catalogue.displayName(x.entry)},
                       {"age", e.age()},
                       {"build", e.build()},
                       {"tone", e.tone()},
                       {"species", e.species()},
                       {"part", e.part()},
                       {"bodyId", e.bodyId},
                       {"category", catalogue.category(x.entry)}};
    } else {
      item["entry"] = nullptr;
    }
    files.push_back(std::move(item));
  }
  nlohmann::json document = {{"name", args[1]}, {"files", std::move(files)}};
  // Without a match "files" is an empty array, and only then does the document have an "outcome"
  // of its own; otherwise each file carries one. Finding nothing is printed as an ordinary result,
  // not through cliFail.
  if (found.empty()) {
    document["outcome"] =
        "no file of this name in the game folder (hidden files, folders beyond directory 999 "
        "and archive members of other types are not listed)";
  }
  return cliPrint(document);
}

// Constructed during static initialization, with no call from elsewhere in this file. The usage
// text stands here and in runCatalogue, so a changed option must be changed in both.
TCliCommand catalogueCommand("catalogue", "catalogue [--json] GAMEFOLDER [--path FOLDER]...",
                             "the file catalogue: the File Manager dump, or entries as JSON",
                             runCatalogue);
TCliCommand whyCommand("why", "why GAMEFOLDER NAME",
                       "why a file became the catalogue entry it did, or none", runWhy);

}  // namespace
