// The file catalogue: scanning, the entry table, names and paths of entries, enumeration, the
// remembered folders and the workspace sections.
#include "assets/Catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "animation/BcfReader.h"
#include "animation/ContainerSkeleton.h"
#include "animation/SkillHeader.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TextFormat.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/TemporaryFolder.h"

namespace fs = std::filesystem;
using E = TCatalogueEntry;

namespace {

using platform::startsNoCase;

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// On Windows the path type's preferred separator is a wide character, so it is narrowed to join
// with the char paths kept here.
constexpr char kNativeSeparator = static_cast<char>(fs::path::preferred_separator);

// Assembles the value byte by byte, so the position in a record needs no alignment and the host's
// byte order plays no part.
uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The value little-endian into four bytes.
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// The directory index in the three digits of an encoded name, or -1.
int digitsOf(const char* encoded) {
  // The first character is the type digit and is skipped: "1012xskin-b001" gives 12. A null name,
  // one shorter than the four-character prefix, or a non-digit in the field gives -1, which
  // callers must test before indexing directories_.
  if (!encoded || std::strlen(encoded) < 4) return -1;
  int value = 0;
  for (int i = 1; i <= 3; ++i) {
    if (encoded[i] < '0' || encoded[i] > '9') return -1;
    value = value * 10 + (encoded[i] - '0');
  }
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Packed records

void TCatalogueChannels::appendPacked(std::vector<uint8_t>& out) const {
  const size_t at = out.size();
  out.resize(at + packedSize());
  uint8_t* p = out.data() + at;
  // The signed values pass through unsigned unchanged in their bits: -1 is stored as FF FF FF FF
  // and readPacked gives -1 back.
  putU32(p, static_cast<uint32_t>(firstFrame));
  putU32(p + 4, static_cast<uint32_t>(frameCount));
  // Each count has one byte, and readPacked refuses counts above kMaxJoints, so neither list may
  // be longer than that.
  p[8] = static_cast<uint8_t>(translated.size());
  p[9] = static_cast<uint8_t>(rotated.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!translated.empty()) std::memcpy(p + 10, translated.data(), translated.size());
  if (!rotated.empty()) std::memcpy(p + 10 + translated.size(), rotated.data(), rotated.size());
}

bool TCatalogueChannels::readPacked(std::span<const uint8_t> bytes) {
  if (bytes.size() < 10) return false;
  const size_t t = bytes[8], r = bytes[9];
  // The length must match exactly, with no trailing bytes allowed: 3 translated and 20 rotated
  // joints need 33 bytes. All checks come before the first assignment, so a refused set leaves the
  // fields as they were.
  if (t > kMaxJoints || r > kMaxJoints || bytes.size() != 10 + t + r) return false;
  firstFrame = static_cast<int32_t>(getU32(bytes.data()));
  frameCount = static_cast<int32_t>(getU32(bytes.data() + 4));
  translated.assign(bytes.begin() + 10, bytes.begin() + 10 + static_cast<long>(t));
  rotated.assign(bytes.begin() + 10 + static_cast<long>(t), bytes.end());
  return true;
}

void TCatalogueEntry::appendPacked(std::vector<uint8_t>& out) const {
  const bool skill = kind() == kKindSkill;
  // A loose skill also gets the size and offset fields, holding -1, so that the channels start at
  // byte 19 in every skill record. The length alone then tells readPacked which parts are present.
  const bool placed = archiveName >= 0 || skill;
  uint8_t record[19];
  record[0] = kindAge;
  record[1] = buildTone;
  record[2] = speciesPart;
  putU32(record + 3, static_cast<uint32_t>(bodyId));
  // The two name indices are stored high byte first, unlike the four-byte fields: file 300 becomes
  // 01 2C. readPacked relies on this order.
  record[7] = static_cast<uint8_t>((file >> 8) & 0xFF);
  record[8] = static_cast<uint8_t>(file & 0xFF);
  // Name indices stay below kMaxNames (32767), so a real index never sets the top bit of its high
  // byte. That bit is what readPacked tests to recognise FFFF as no archive name.
  const uint32_t name = archiveName < 0 ? 0xFFFF : static_cast<uint32_t>(archiveName);
  record[9] = static_cast<uint8_t>((name >> 8) & 0xFF);
  record[10] = static_cast<uint8_t>(name & 0xFF);
  if (placed) {
    putU32(record + 11, static_cast<uint32_t>(size));
    putU32(record + 15, static_cast<uint32_t>(offset));
  }
  out.insert(out.end(), record, record + (placed ? 19 : 11));
  if (skill) channels.appendPacked(out);
}

bool TCatalogueEntry::wellPacked(std::span<const uint8_t> record) {
  const size_t length = record.size();
  // The valid lengths are 11, 19, or 19 plus a channel set of at least 10 bytes. These conditions
  // must stay in step with readPacked here and in TCatalogueChannels.
  if (length < 11 || (length > 11 && length < 19)) return false;
  if (length <= 19) return true;
  // The channels: two counts of at most kMaxJoints, then exactly that many joint bytes.
  if (length < 19 + 10) return false;
  // Bytes 8 and 9 of the channel set, which itself starts at byte 19, are the translated and
  // rotated counts.
  const size_t t = record[19 + 8], r = record[19 + 9];
  return t <= TCatalogueChannels::kMaxJoints && r <= TCatalogueChannels::kMaxJoints &&
         length == 19 + 10 + t + r;
}

bool TCatalogueEntry::readPacked(std::span<const uint8_t> record) {
  const size_t length = record.size();
  if (length < 11 || (length > 11 && length < 19)) return false;
  const uint8_t* p = record.data();
  kindAge = p[0];
  buildTone = p[1];
  speciesPart = p[2];
  bodyId = static_cast<int32_t>(getU32(p + 3));
  file = (p[7] << 8) | p[8];
  archiveName = (p[9] & 0x80) ? -1 : ((p[9] << 8) | p[10]);
  // The target may be a reused buffer, as shared_ is in entry(), so whatever a shorter record does
  // not hold has to be reset, or the previous entry's placement and joints would show through.
  size = offset = -1;
  channels = TCatalogueChannels();
  if (length >= 19) {
    size = static_cast<int32_t>(getU32(p + 11));
    offset = static_cast<int32_t>(getU32(p + 15));
  }
  // By now the other fields have been overwritten, so when the channels are refused the entry is
  // left partly filled and must not be used.
  if (length > 19) return channels.readPacked(record.subspan(19));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Custom names as the name rules see them

int TFileCatalogue::TCustomTable::findOrAdd(std::string_view name) {
  // Only the lookup key is lowered, and only for ASCII letters; the name table keeps the spelling
  // in which the name was first added. A later spelling that differs in case gets the same index.
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto found = lowered_.find(key);
  if (found != lowered_.end()) return found->second;
  if (names_.count() >= kMaxNames) return -1;
  const int index = names_.add(name);
  if (index >= 0) lowered_.emplace(std::move(key), index);
  return index;
}

// The lowest index wins, not the longest match: with "ab" added before "abc", the text "abcd"
// gives "ab" and length 2. The result therefore depends on the order in which names were added.
// The length is written only on a match.
int TFileCatalogue::TCustomTable::firstPrefixOf(std::string_view text, size_t& length) const {
  for (int i = names_.oldest(); i < names_.count(); ++i) {
    const char* name = names_.name(i);
    // An empty name would be a prefix of any text and hide the names after it.
    if (name && *name && startsNoCase(text, name)) {
      length = std::strlen(name);
      return i;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Search paths and lists

TFileCatalogue::TFileCatalogue()
    : fileNames_(kMaxNames), archiveNames_(kMaxNames), customNames_(kMaxNames) {}

TFileCatalogue::~TFileCatalogue() {
  closeArchive();
}

int TFileCatalogue::addSearchPath(std::string_view folder) {
  std::string path(folder);
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
  for (size_t i = 0; i < searchPaths_.size(); ++i) {
    // The comparison is exact, including case. A path already present gives its existing index, so
    // adding it twice is harmless to the order.
    if (searchPaths_[i] == path) return static_cast<int>(i);
  }
  if (searchPaths_.size() >= static_cast<size_t>(kMaxNames)) return -1;
  searchPaths_.push_back(path);
  return static_cast<int>(searchPaths_.size()) - 1;
}

bool TFileCatalogue::deleteSearchPath(int index) {
  // Path 0 is refused because it is the game folder, on which cachePath depends. Removing another
  // path moves the later ones down by one, so indices held by a caller go stale.
  if (index < 1 || index >= searchPathCount()) return false;
  searchPaths_.erase(searchPaths_.begin() + index);
  return true;
}

void TFileCatalogue::keepFirstSearchPath() {
  if (searchPaths_.size() > 1) searchPaths_.resize(1);
}

const char* TFileCatalogue::searchPath(int index) const {
  return (index >= 0 && index < searchPathCount()) ? searchPaths_[index].c_str() : nullptr;
}

const char* TFileCatalogue::directory(int index) const {
  return (index >= 0 && index < directoryCount()) ? directories_[index].c_str() : nullptr;
}

// The lists refer to one another by index, so they are emptied together. The search paths, the
// remembered folders and the loaded cache bytes are not touched, since a new scan starts from
// them.
void TFileCatalogue::clearLists() {
  directories_.clear();
  directoryIndex_.clear();
  directoryClasses_.clear();
  fileNames_.clear();
  leafSpans_.clear();
  leafText_.clear();
  looseKeyframes_.clear();
  archiveNames_.clear();
  customNames_.clear();
  customLower_.clear();
  entryBytes_.clear();
  entryOffsets_.clear();
  archives_.clear();
  archiveOfFile_.clear();
  archiveNameOwner_.clear();
  archiveNameSizes_.clear();
  looseCfp_.clear();
  enumerateAt_ = -1;
  directoriesRead_ = 0;
  leftOut_ = 0;
  ready_ = false;
}

void TFileCatalogue::log(const char* text) const {
  if (report_) std::fprintf(report_, "%s\n", text);
}

void TFileCatalogue::logf(const char* format, ...) const {
  if (!report_) return;
  // A longer line is cut to 1199 characters by vsnprintf, which still ends it with a zero.
  char line[1200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log(line);
}

// ---------------------------------------------------------------------------------------------
// Entries

int TFileCatalogue::addEntry(const TCatalogueEntry& entry) {
  if (entryCount() >= kMaxEntries) {
    // The entry is counted rather than silently dropped, and leftOutCount reports it.
    ++leftOut_;
    return -1;
  }
  // The offset points at the length byte, and the record follows it. Records vary in length, so
  // this table is the only direct way to the entry with a given index.
  entryOffsets_.push_back(static_cast<uint32_t>(entryBytes_.size()));
  entryBytes_.push_back(0);  // record length, filled below
  const size_t start = entryBytes_.size();
  entry.appendPacked(entryBytes_);
  // The length is filled in by index because packing may have moved the vector's storage. One byte
  // is enough: the longest record, with kMaxJoints joints in both lists, has 19 + 10 + 64 + 64 =
  // 157 bytes.
  entryBytes_[start - 1] = static_cast<uint8_t>(entryBytes_.size() - start);
  const int index = entryCount() - 1;
  // While a file is being explained, the first entry it gives is noted; later entries from the
  // same item do not replace it.
  if (current_ && current_->entry < 0) current_->entry = index;
  return index;
}

// displayName, filePath, category and the other index-based readers all unpack through here. A
// pointer kept across a call for another index then shows that other entry, so copy the entry when
// it must last.
const TCatalogueEntry* TFileCatalogue::entry(int index) const {
  if (index < 0 || index >= entryCount()) return nullptr;
  const uint32_t at = entryOffsets_[static_cast<size_t>(index)];
  const size_t length = entryBytes_[at];
  if (!shared_.readPacked(std::span<const uint8_t>(entryBytes_.data() + at + 1, length))) {
    return nullptr;
  }
  return &shared_;
}

void TFileCatalogue::storeEntry(int index, const TCatalogueEntry& entry) {
  if (index < 0 || index >= entryCount()) return;
  std::vector<uint8_t> packed;
  entry.appendPacked(packed);
  // The record is overwritten in place; a different length would run into the next record or shift
  // all later offsets. A mismatch leaves the stored entry unchanged.
  const uint32_t at = entryOffsets_[static_cast<size_t>(index)];
  if (packed.size() != entryBytes_[at]) return;  // clip ranges never change a record's length
  std::copy(packed.begin(), packed.end(), entryBytes_.begin() + at + 1);
}

void TFileCatalogue::resetClipRanges() {
  for (int i = 0; i < entryCount(); ++i) {
    const TCatalogueEntry* e = entry(i);
    if (!e || e->kind() != E::kKindSkill) continue;
    TCatalogueEntry copy = *e;
    copy.channels.firstFrame = -1;
    copy.channels.frameCount = -1;
    storeEntry(i, copy);
  }
}

std::string TFileCatalogue::displayName(int index) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return {};
  const char* name = e->archived() ? archiveNames_.name(e->archiveName) : fileNames_.name(e->file);
  // The first four characters are the type digit and directory index. A name of exactly four
  // characters gives an empty display name.
  if (!name || std::strlen(name) < 4) return {};
  std::string text(name + 4);
  if (text.size() > kMaxDisplayName) text.resize(kMaxDisplayName);
  return text;
}

std::string TFileCatalogue::loosePath(int fileIndex) const {
  const char* name = fileNames_.name(fileIndex);
  // A null name gives -1 here, so the name can be read without another test further down.
  const int dir = digitsOf(name);
  if (dir < 0 || dir >= directoryCount()) return {};
  const std::string& folder = directories_[static_cast<size_t>(dir)];
  if (fileIndex >= 0 && static_cast<size_t>(fileIndex) < leafSpans_.size()) {
    // The listed leaf keeps the extension in the case found on disk, which matters where file
    // names are case-sensitive. The fallback below rebuilds the extension from the type digit
    // instead.
    const auto [start, length] = leafSpans_[static_cast<size_t>(fileIndex)];
    std::string path;
    path.reserve(folder.size() + 1 + length);
    path += folder;
    path += kNativeSeparator;
    path.append(leafText_, start, length);
    return path;
  }
  const std::string leaf = std::string(name + 4) + TFarArchive::extensionOfType(name[0] - '0');
  return platform::nativeGamePath(folder, "\\" + leaf);
}

std::string TFileCatalogue::filePath(int index) const {
  const TCatalogueEntry* e = entry(index);
  return e ? loosePath(e->file) : std::string();
}

int TFileCatalogue::category(int index) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return -1;
  switch (e->species()) {
    case E::kPerson:
      // Only single ages have a category; a combined mask such as kAdult (3) or kAnyAge (15) gives
      // -1. The numbers do not follow the mask order: kGirl is 4 and kBoy is 8, yet boy is 2 and
      // girl is 3.
      switch (e->age()) {
        case E::kMan:
          return 0;
        case E::kWoman:
          return 1;
        case E::kBoy:
          return 2;
        case E::kGirl:
          return 3;
        default:
          return -1;
      }
    case E::kCat:
      return 4;
    case E::kDog:
      return 5;
    case E::kUser:
      return 6;
    default:
      return -1;
  }
}

bool TFileCatalogue::isArchived(int index) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return false;
  const char* name = fileNames_.name(e->file);
  // This looks at the type digit of the containing file, while archived() looks at whether the
  // entry has an archive name; extract requires both.
  return name && name[0] == '3';
}

int TFileCatalogue::fileType(int index) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return -1;
  const char* name = e->archived() ? archiveNames_.name(e->archiveName) : fileNames_.name(e->file);
  return name ? name[0] - '0' : -1;
}

int TFileCatalogue::directoryIndex(int index) const {
  const TCatalogueEntry* e = entry(index);
  return e ? digitsOf(fileNames_.name(e->file)) : -1;
}

std::string TFileCatalogue::overridePath(int index) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return {};
  const int dir = digitsOf(fileNames_.name(e->file));
  if (dir < 0 || dir >= directoryCount()) return {};
  const char* name = e->archived() ? archiveNames_.name(e->archiveName) : fileNames_.name(e->file);
  if (!name || std::strlen(name) < 4) return {};
  // For an archived entry the folder is that of its archive. The name is used at full length, not
  // cut to kMaxDisplayName as displayName does.
  return platform::nativeGamePath(directories_[static_cast<size_t>(dir)],
                                  "\\" + std::string(name + 4) + ".ske");
}

const char* TFileCatalogue::extract(int index, const std::string& targetPath) const {
  const TCatalogueEntry* e = entry(index);
  if (!e || !e->archived() || !isArchived(index)) return catalogue_messages::kInvalidEntity;
  const uint32_t size = static_cast<uint32_t>(e->size);
  const uint32_t offset = static_cast<uint32_t>(e->offset);
  return TFarArchive::extract(filePath(index), targetPath, offset, size);
}

bool TFileCatalogue::readEntryBytes(int index, std::vector<uint8_t>& bytes) const {
  const TCatalogueEntry* e = entry(index);
  if (!e) return false;
  // The copy keeps the fields apart from the shared buffer, which another entry read would
  // overwrite.
  const TCatalogueEntry copy = *e;
  const bool ok = bytesOf(copy.file, copy.archiveName, static_cast<uint32_t>(copy.size),
                          static_cast<uint32_t>(copy.offset), bytes);
  // The archive is closed after each single read, successful or not, so the file is not held open
  // between calls.
  closeArchive();
  return ok;
}

std::string TFileCatalogue::extractedPath(int index, const char** message) const {
  if (message) *message = nullptr;
  const TCatalogueEntry* e = entry(index);
  if (!e) {
    if (message) *message = catalogue_messages::kInvalidEntity;
    return {};
  }
  if (!e->archived()) return filePath(index);
  // All archived entries are extracted to the same path, so a caller must finish with one file
  // before asking for the next.
  const std::string target = temporaryPath(-1);
  if (const char* failed = extract(index, target)) {
    if (message) *message = failed;
    return {};
  }
  return target;
}

std::string TFileCatalogue::temporaryPath(int n) const {
  // In the program's own temporary folder, never in the game folder, where a link of that
  // name could send the copy anywhere.
  char name[48];
  if (n < 0) {
    std::snprintf(name, sizeof name, "TavorinTemp.tmp");
  } else {
    std::snprintf(name, sizeof name, "TavorinTemp%d.tmp", n);
  }
  return platform::privateTemporaryPath(name);
}

std::string TFileCatalogue::cachePath() const {
  if (searchPaths_.empty()) return {};
  return platform::nativeGamePath(platform::stateFolder(searchPaths_[0]), "\\TavorinFARdata.fdf");
}

int TFileCatalogue::findByDisplayName(std::string_view name) const {
  // Entries are compared by their cut display names, so a search name longer than kMaxDisplayName
  // finds nothing. Among equal names the lowest index wins.
  for (int i = 0; i < entryCount(); ++i) {
    if (platform::equalsNoCase(displayName(i), name)) return i;
  }
  return -1;
}

int TFileCatalogue::enumerate(bool continueWalk, uint8_t kind, uint8_t part, uint8_t age,
                              uint8_t build, uint8_t tone, int bodyId, uint8_t species,
                              bool withDirectory, bool stripFolder, std::string& text) {
  text.clear();
  // There is one walk position per catalogue, so two walks cannot be interleaved. The filters are
  // not remembered either: each continuing call must pass them again.
  int i = continueWalk ? enumerateAt_ + 1 : 0;
  for (; i < entryCount(); ++i) {
    const TCatalogueEntry* e = entry(i);
    if (!e || e->kind() != kind) continue;
    // Part, build, tone and age are bit masks, and one common bit is enough: asking for
    // kEitherHand (12) accepts an entry for kLeftHand (4). A mask of zero matches nothing.
    if (!(e->part() & part)) continue;
    // Build and tone share a byte but use separate bits, so they are tested separately. An entry
    // with kFit and kLight holds 18; asked for kAnyBuild and kDark it passes the first test (18 &
    // 56 = 16) and fails the second (18 & 1 = 0).
    if (!(e->buildTone & build) || !(e->buildTone & tone)) continue;
    if (!(e->age() & age)) continue;
    if (bodyId != -1 && e->bodyId != bodyId) continue;
    // Species are codes, not masks: kDog (0x60) contains the bits of both kPerson (0x20) and kCat
    // (0x40), so a bit test would confuse them. kAnySpecies on either side matches.
    if (e->species() != species && species != E::kAnySpecies && e->species() != E::kAnySpecies) {
      continue;
    }
    const bool archived = e->archived();
    enumerateAt_ = i;
    const std::string name = displayName(i);
    const size_t slash = name.find_last_of('\\');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (withDirectory) {
      // Gives "012* xskin-b001" for an archived entry in directory 12, with a space in place of
      // the star for a loose one.
      appendf(text, "%03d%c %s", directoryIndex(i), archived ? '*' : ' ', leaf.c_str());
    } else if (stripFolder) {
      text = leaf;
    } else {
      text = name;
    }
    return i;
  }
  // Parking the position at the end makes further continuing calls give -1 until a walk is started
  // afresh.
  enumerateAt_ = entryCount();
  return -1;
}

int TFileCatalogue::skeletonForAnimationName(std::string_view name,
                                             const TSkeletonList& skeletons) const {
  TCatalogueEntry probe;
  // The name is judged alone, with nothing known of its folder and by the skill rules, so a name
  // that tells nothing is refused rather than taken for a person.
  if (!catalogue_rules::classifyAnimation(name, TDirectoryClass(), false, probe)) return -1;
  switch (probe.species()) {
    case E::kPerson:
      return 1;
    case E::kCat:
      return skeletons.catIndex();
    case E::kDog:
      return skeletons.dogIndex();
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------
// Remembered folders and workspace sections

const char* TFileCatalogue::folderSlot(int slot) const {
  return (slot >= 0 && slot < kFolderSlots) ? folders_[slot].c_str() : "";
}

void TFileCatalogue::setFolderSlot(int slot, std::string_view chosenFilePath) {
  if (slot < 0 || slot >= kFolderSlots) return;
  // The loop leaves cut just after the last separator: "C:\Game\a.bmp" gives 8, and the first 7
  // characters, "C:\Game", are kept. Without a separator, or with a folder that is too long, the
  // slot keeps its earlier value.
  size_t cut = chosenFilePath.size();
  while (cut > 0 && !isSeparator(chosenFilePath[cut - 1])) --cut;
  if (cut == 0) return;
  const std::string_view folder = chosenFilePath.substr(0, cut - 1);
  if (folder.size() <= kMaxFolderLength) folders_[slot] = std::string(folder);
}

void TFileCatalogue::writeWorkspaceSections(FILE* file) const {
  if (!file) return;
  // Path 0 is the game folder and is not written, so the section is left out when there are no
  // further paths.
  if (searchPaths_.size() > 1) {
    std::fprintf(file, "<path>\n");
    for (size_t i = 1; i < searchPaths_.size(); ++i)
      std::fprintf(file, "%s\n", searchPaths_[i].c_str());
    std::fprintf(file, "</path>\n");
  }
  std::fprintf(file, "<filepath>\n");
  for (int slot = 0; slot < kFolderSlots; ++slot) {
    // Only filled slots are written, each with its number, so reading the section back leaves the
    // other slots as they were.
    if (!folders_[slot].empty()) std::fprintf(file, "%d %s\n", slot, folders_[slot].c_str());
  }
  std::fprintf(file, "</filepath>\n");
}

bool TFileCatalogue::readWorkspaceSection(const TTokenLine& tagLine, TByteCursor& text) {
  const bool paths = platform::equalsNoCase(tagLine.token(0), "<path>");
  const bool slots = platform::equalsNoCase(tagLine.token(0), "<filepath>");
  if (!paths && !slots) return false;
  const char* closing = paths ? "</path>" : "</filepath>";
  TTokenLine line;
  for (;;) {
    const int count = line.readLine(text, ' ');
    // The end of the text also ends the section, and the lines read before it stay in effect.
    if (count < 0) break;
    if (count == 0) continue;
    if (platform::equalsNoCase(line.token(0), closing)) break;
    std::string joined;
    // Lines are split at spaces, so a folder such as "C:\My Game" arrives in pieces and is joined
    // again. In the slot section the first token is the slot number and is left out of the folder.
    for (int t = paths ? 0 : 1; t < count; ++t) {
      if (!joined.empty()) joined += ' ';
      joined += line.token(t);
    }
    if (paths) {
      // Paths are added to those already present; addSearchPath ignores repeats.
      addSearchPath(joined);
    } else {
      const int slot = line.tokenInt(0);
      // A line with an unknown slot or an overlong folder is skipped, and reading goes on with the
      // next.
      if (slot >= 0 && slot < kFolderSlots && joined.size() <= kMaxFolderLength) {
        folders_[slot] = joined;
      }
    }
  }
  return true;
}
