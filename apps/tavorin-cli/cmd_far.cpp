// far list PATH: the usable members of a FAR archive with their sizes and offsets.
// far extract PATH INDEX OUT: copies member INDEX of that listing to OUT.
#include <string>

#include "Cli.h"
#include "assets/FarArchive.h"

namespace {

const char* const kUsage = "far list PATH | far extract PATH INDEX OUT";

// The members are listed in index order, so a position in this array is the INDEX that runExtract
// takes. A directory error does not stop the listing: whatever members the archive holds are
// printed first, then the same error decides the exit code.
int runList(const std::string& path) {
  TFarArchive archive;
  const char* error = archive.readDirectory(cliAbsolute(path));
  nlohmann::json members = nlohmann::json::array();
  for (int i = 0; i < archive.memberCount(); ++i) {
    members.push_back({{"name", archive.memberName(i)},
                       {"size", archive.memberSize(i)},
                       {"offset", archive.memberOffset(i)}});
  }
  nlohmann::json document = {{"members", members}, {"error", nullptr}};
  // Assigned only when there is a message, because a JSON string cannot be built from a null char
  // pointer.
  if (error) document["error"] = error;
  cliPrint(document);
  return error ? cliFail(error, cliAbsolute(path)) : 0;
}

int runExtract(const std::string& path, const std::string& indexText, const std::string& out) {
  long long index = 0;
  if (!cliParseInt(indexText, index)) return cliUsage(kUsage);
  TFarArchive archive;
  const std::string archivePath = cliAbsolute(path);
  const char* error = archive.readDirectory(archivePath);
  // Tested while still a long long: 4294967296 is refused here, where a cast made first could turn
  // it into 0. A directory error is reported only when INDEX is out of range, so a member that was
  // listed can still be extracted.
  if (index < 0 || index >= archive.memberCount()) {
    return cliFail(error ? error : "No member " + indexText + " in the archive", archivePath);
  }
  const int member = static_cast<int>(index);
  if (const char* message =
          TFarArchive::extract(archivePath, cliAbsolute(out), archive.memberOffset(member),
                               archive.memberSize(member))) {
    return cliFailSave(message, cliAbsolute(out));
  }
  return cliPrint({{"name", archive.memberName(member)},
                   {"size", archive.memberSize(member)},
                   {"out", cliAbsolute(out)}});
}

// The counts include the subcommand word itself.
int runFar(const TCliArgs& args) {
  if (args.size() == 2 && args[0] == "list") return runList(args[1]);
  if (args.size() == 4 && args[0] == "extract") return runExtract(args[1], args[2], args[3]);
  return cliUsage(kUsage);
}

TCliCommand farCommand("far", kUsage, "lists or extracts the members of a FAR archive", runFar);

}  // namespace
