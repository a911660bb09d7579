// The "File Manager" diagnostics dump: the search paths, directories and file names, then the
// mesh, texture and animation entries.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "assets/Catalogue.h"
#include "model/TextFormat.h"

using E = TCatalogueEntry;

namespace {

constexpr const char* kOpening =
    "\n\n*********************** File Manager ***************************\n\n";
constexpr const char* kSearchPath = "************ Search Path ************\n";
// The number is the item's position in its own list, counted from 0.
constexpr const char* kListLine = "     %3d: %s\n";
constexpr const char* kNoneDefined = "    None defined\n";
constexpr const char* kGap = "\n\n";
constexpr const char* kDirectories = "************ Directories ************\n";
constexpr const char* kFileNames = "************  File Names ************\n";
constexpr const char* kCreated = "          created: %s";
constexpr const char* kNl = "\n";
constexpr const char* kMeshes = "**********************  Meshes **********************\n";
constexpr const char* kMeshHeading = "           BodyId  Age    Mass   Tone   Part         File\n";
constexpr const char* kTextures = "\n********************  Textures ********************\n";
constexpr const char* kTextureHeading = "    BodyId  Age    Mass   Tone   Part  File\n";
constexpr const char* kAnimations = "\n************  Animations ************\n";
constexpr const char* kEnd =
    "\n\n*********************** End of File Manager ***************************\n\n";
// The arguments go in the order index, body id, age, build, tone, part, species, name. The
// headings call the build Mass and have no word for the species.
constexpr const char* kEntryLine = "      %4d: %s %s %s %s %s %s: %s\n";
constexpr const char* kBodyId = "%04d";
constexpr const char* kAnimationLine = "      %4d: %s %s   %s %s %s %s: %s\n";
constexpr const char* kCfp = " cfp";
constexpr const char* kKey = " key";
constexpr const char* kFrames = "%4d";
constexpr const char* kUnknown = "      Unknown:  %s\n";

// Six-character words of the entry lines; six blanks for a value not in the table.
constexpr const char* kBlank6 = "      ";

// The values are bits that combine: 1 and 2 give 3, adult, 4 and 8 give 12, child, and all four
// give 15, any. Another mix, such as 5, gets six blanks so that the columns still line up.
const char* ageWord(int age) {
  switch (age) {
    case 1:
      return "  male";
    case 2:
      return "female";
    case 8:
      return "   boy";
    case 4:
      return "  girl";
    case 3:
      return " adult";
    case 12:
      return " child";
    case 15:
      return "   any";
    default:
      return kBlank6;
  }
}

const char* buildWord(int build) {
  switch (build) {
    case 8:
      return "skinny";
    case 16:
      return "   fit";
    case 32:
      return "   fat";
    default:
      return kBlank6;
  }
}

const char* toneWord(int tone) {
  switch (tone) {
    case 2:
      return " light";
    case 4:
      return "medium";
    case 1:
      return "  dark";
    default:
      return kBlank6;
  }
}

// Each hand has its own bit, 8 and 4, and 12 stands for both; 31 is the sum of the five single
// bits. A mix with no case here, such as 3, prints as blanks.
const char* partWord(int part) {
  switch (part) {
    case 1:
      return "  body";
    case 16:
      return "  prop";
    case 2:
      return "  head";
    case 8:
      return "R-hand";
    case 4:
      return "L-hand";
    case 12:
      return "U-hand";
    case 31:
      return "   any";
    default:
      return kBlank6;
  }
}

const char* speciesWord(int species) {
  switch (species) {
    case E::kPerson:
      return " human";
    case E::kCat:
      return "   cat";
    case E::kDog:
      return "   dog";
    case E::kUser:
      return "  user";
    default:
      return kBlank6;
  }
}

// A four-character number field: blanks when bit 15 is set (as for -1).
std::string numberField(const char* format, int32_t value) {
  // Bit 15 alone is tested, so 32768 is blank just as -1 is. The body id format turns 7 into 0007
  // and the frame format pads it with three blanks; a value above 9999 takes more than four
  // columns.
  if (value & 0x8000) return "    ";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The ctime form of a last-write time (with its line end).
std::string ctimeText(uint32_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
#if defined(_WIN32)
  // The Windows function takes the result first and the time second, the reverse of localtime_r
  // below.
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // The day of the month is padded with a blank, as in "Thu Jan  1 00:00:00 1970", and tm_year
  // counts from 1900. The line end is part of the result, which is why kCreated has none.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, 1900 + local.tm_year);
  return text;
}

}  // namespace

void TFileCatalogue::dumpEntries(std::string& out) const {
  static const uint8_t kPasses[] = {E::kHead, E::kBody, E::kEitherHand, E::kProp};
  auto partLines = [&](uint8_t kind) {
    // One pass over the whole catalogue for each mask groups the lines by part: heads, bodies,
    // hands, props. Inside a group the catalogue order stays. An entry whose part has bits in
    // several masks is printed once in each of those groups, and one with no part bit is not
    // printed.
    for (const uint8_t mask : kPasses) {
      for (int i = 0; i < entryCount(); ++i) {
        const TCatalogueEntry* e = entry(i);
        if (!e || e->kind() != kind || !(e->part() & mask)) continue;
        const TCatalogueEntry copy = *e;
        appendf(out, kEntryLine, i, numberField(kBodyId, copy.bodyId).c_str(), ageWord(copy.age()),
                buildWord(copy.build()), toneWord(copy.tone()), partWord(copy.part()),
                speciesWord(copy.species()), displayName(i).c_str());
      }
    }
  };
  out += kMeshes;
  out += kMeshHeading;
  partLines(E::kKindMesh);
  out += kTextures;
  out += kTextureHeading;
  partLines(E::kKindTexture);
  out += kAnimations;
  for (int i = 0; i < entryCount(); ++i) {
    const TCatalogueEntry* e = entry(i);
    if (!e) continue;
    const TCatalogueEntry copy = *e;
    const uint8_t kind = copy.kind();
    // Meshes and textures were printed above. Kind 0xA0 is passed over without even an Unknown
    // line.
    if (kind == E::kKindMesh || kind == E::kKindTexture || kind == 0xA0) continue;
    if (kind == E::kKindSkill || kind == E::kKindKeyframe) {
      // For an animation bodyId holds the frame count, so it is printed with kFrames and not as an
      // id.
      appendf(out, kAnimationLine, i, kind == E::kKindSkill ? kCfp : kKey, ageWord(copy.age()),
              numberField(kFrames, copy.bodyId).c_str(), kBlank6, kBlank6,
              speciesWord(copy.species()), displayName(i).c_str());
    } else {
      appendf(out, kUnknown, displayName(i).c_str());
    }
  }
}

std::string TFileCatalogue::dumpText(bool fileLists, bool entries) const {
  std::string out = kOpening;
  if (fileLists) {
    auto list = [&](const char* heading, const std::vector<std::string>& items) {
      out += heading;
      if (items.empty()) out += kNoneDefined;
      for (size_t i = 0; i < items.size(); ++i) {
        appendf(out, kListLine, static_cast<int>(i), items[i].c_str());
      }
      out += kGap;
    };
    list(kSearchPath, searchPaths_);
    list(kDirectories, directories_);
    out += kFileNames;
    if (fileNames_.count() == 0) out += kNoneDefined;
    // Going through the names once per type groups them by type, while the number printed stays
    // the index in fileNames_, so numbers can jump within a group.
    for (int type = 0; type < TFarArchive::kTypeCount; ++type) {
      for (int i = 0; i < fileNames_.count(); ++i) {
        const char* name = fileNames_.name(i);
        if (!name || name[0] - '0' != type) continue;
        appendf(out, kListLine, i, name);
        if (type == 3) {
          const auto book = archiveOfFile_.find(i);
          // An archive found after kMaxArchives was reached has no book, so it gets no time line.
          if (book != archiveOfFile_.end()) {
            // The time is the archive's last write. An archive whose stamp was not taken has
            // lastWrite 0 and shows the epoch in local time.
            appendf(out, kCreated,
                    ctimeText(archives_[static_cast<size_t>(book->second)].lastWrite).c_str());
          }
        }
      }
      out += kNl;
    }
    out += kNl;
  }
  if (entries) dumpEntries(out);
  // This note does not depend on the two flags: it appears whenever the scan left something out.
  if (leftOut_ > 0) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\n%d files and archive members are not catalogued: the catalogue holds at most "
                  "%d names and %d entries\n",
                  leftOut_, kMaxNames, kMaxEntries);
    out += line;
  }
  out += kEnd;
  return out;
}

void TFileCatalogue::dump(FILE* file, bool fileLists, bool entries) const {
  if (!file) return;
  const std::string text = dumpText(fileLists, entries);
  std::fwrite(text.data(), 1, text.size(), file);
}
