// The file catalogue: every usable mesh, texture, skill animation and keyframe animation of the
// game folder, its FAR archives and the user's search paths, each classified by what it is for.
//
// A reload walks every search path breadth first, encodes each usable file as its type digit,
// its three-digit directory index and its name without extension (1012xskin-b001...), reads
// the directories of the FAR archives it meets (or takes them from the cache file
// "TavorinFARdata.fdf" while an archive's last-write time is unchanged), and runs three passes
// over the names: pass 0 loads the cat and dog skeletons, pass 1 classifies meshes, archives,
// skills and keyframe files, pass 2 classifies textures (after the meshes have named the
// custom skins they rely on).
//
// Names inside archives keep their backslashes as data; directories are native paths. Entry
// indices are stable until the next reload; other parts of the program find entries again by
// display name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "animation/SkillHeader.h"
#include "assets/FarArchive.h"
#include "model/NameTable.h"
#include "platform/FolderList.h"

class TByteCursor;
class TTokenLine;
class TSkeletonList;
class TSkeletonRegistrar;

// The joints a skill animates, and the clip it describes, as the catalogue keeps them with a
// skill entry. Packed form: first frame (int32), frame count (int32), translated count (byte),
// rotated count (byte), the translated joint bytes, the rotated joint bytes.
struct TCatalogueChannels {
  static constexpr size_t kMaxJoints = 64;
  int32_t firstFrame = -1;
  int32_t frameCount = -1;
  std::vector<uint8_t> translated;
  std::vector<uint8_t> rotated;

  size_t packedSize() const { return 10 + translated.size() + rotated.size(); }
  void appendPacked(std::vector<uint8_t>& out) const;
  // False when the bytes are not exactly one packed set.
  bool readPacked(std::span<const uint8_t> bytes);
};

// One classified item, unpacked.
struct TCatalogueEntry {
  // Kind (bits 5..7 of the kind-and-age byte).
  static constexpr uint8_t kKindMesh = 0x20;
  static constexpr uint8_t kKindTexture = 0x40;
  static constexpr uint8_t kKindSkill = 0x60;
  static constexpr uint8_t kKindKeyframe = 0x80;
  static constexpr uint8_t kKindMask = 0xE0;
  // Age masks (bits 0..3).
  static constexpr uint8_t kMan = 1, kWoman = 2, kGirl = 4, kBoy = 8;
  static constexpr uint8_t kAdult = 3, kChild = 12, kAnyAge = 15;
  // Build (bits 3..5) and tone (bits 0..2) masks.
  static constexpr uint8_t kSkinny = 8, kFit = 16, kFat = 32, kAnyBuild = 56;
  static constexpr uint8_t kDark = 1, kLight = 2, kMedium = 4, kAnyTone = 7;
  // Species (bits 5..7 of the species-and-part byte).
  static constexpr uint8_t kPerson = 0x20, kCat = 0x40, kDog = 0x60, kUser = 0x80;
  static constexpr uint8_t kAnySpecies = 0xE0;
  // Part masks (bits 0..4).
  static constexpr uint8_t kBody = 1, kHead = 2, kLeftHand = 4, kRightHand = 8, kEitherHand = 12;
  static constexpr uint8_t kProp = 16, kAnyPart = 31;

  uint8_t kindAge = 0xFF;
  uint8_t buildTone = 63;
  uint8_t speciesPart = 240;
  int32_t file = -1;         // index into the file names
  int32_t archiveName = -1;  // index into the archive names, -1 outside an archive
  int32_t size = -1;         // byte size inside the archive, -1 outside one
  int32_t offset = -1;       // byte offset inside the archive, -1 outside one
  // Meshes and textures: the three-digit number of the name, 1000 + custom name index, or -1;
  // animations: the length in frames.
  int32_t bodyId = -1;
  TCatalogueChannels channels;  // skill animations only

  uint8_t kind() const { return kindAge & kKindMask; }
  uint8_t age() const { return kindAge & 0x0F; }
  uint8_t build() const { return buildTone & 0x38; }
  uint8_t tone() const { return buildTone & 0x07; }
  uint8_t species() const { return speciesPart & 0xE0; }
  uint8_t part() const { return speciesPart & 0x1F; }
  bool archived() const { return archiveName >= 0; }

  void setKind(uint8_t kind) { kindAge = static_cast<uint8_t>((kindAge & 0x0F) | kind); }
  void setAge(uint8_t age) { kindAge = static_cast<uint8_t>((kindAge & kKindMask) | (age & 15)); }
  void setBuildTone(uint8_t build, uint8_t tone) {
    buildTone = static_cast<uint8_t>((build & 0x38) | (tone & 7));
  }
  void setSpeciesPart(uint8_t species, uint8_t part) {
    speciesPart = static_cast<uint8_t>((species & 0xE0) | (part & 0x1F));
  }

  // The packed record: 11 bytes outside an archive, 19 inside one, more with channels.
  void appendPacked(std::vector<uint8_t>& out) const;
  // False when the record is malformed (too short, a length that does not match).
  bool readPacked(std::span<const uint8_t> record);
  // Whether readPacked would take the record, without unpacking it.
  static bool wellPacked(std::span<const uint8_t> record);
};

// What the folder of a file says about it (15 and 31: nothing known).
struct TDirectoryClass {
  uint8_t age = TCatalogueEntry::kAnyAge;
  uint8_t part = TCatalogueEntry::kAnyPart;
  bool known() const {
    return age != TCatalogueEntry::kAnyAge || part != TCatalogueEntry::kAnyPart;
  }
};

// The name rules. Each takes the name without its four-character prefix (folders inside an
// archive may precede it; the rules look at the part after the last backslash), fills the
// entry's classification and says whether the item is still of its kind. With a trace, each
// step that decided something is appended as a line.
namespace catalogue_rules {

TDirectoryClass classifyDirectory(std::string_view directoryPath);

// The custom skin names, shared by the mesh and texture rules.
class TCustomNames {
 public:
  virtual ~TCustomNames() = default;
  // The index of the name, added when new (-1 when the list is full).
  virtual int findOrAdd(std::string_view name) = 0;
  // The index of the first custom name the text begins with (any case) and its length, or -1.
  virtual int firstPrefixOf(std::string_view text, size_t& length) const = 0;
};

bool classifyMesh(std::string_view name, TDirectoryClass directory, TCustomNames& custom,
                  TCatalogueEntry& entry, std::string* trace = nullptr);
bool classifyTexture(std::string_view name, TDirectoryClass directory, TCustomNames& custom,
                     TCatalogueEntry& entry, std::string* trace = nullptr);
// keyframe: a keyframe file (always a person when nothing else is known) rather than a skill
// (rejected when nothing is known).
bool classifyAnimation(std::string_view name, TDirectoryClass directory, bool keyframe,
                       TCatalogueEntry& entry, std::string* trace = nullptr);

}  // namespace catalogue_rules

class TFileCatalogue {
 public:
  static constexpr int kMaxNames = 32767;
  static constexpr int kMaxEntries = 32767;
  static constexpr int kMaxArchives = 64;
  static constexpr int kMaxDirectories = 1000;  // the three-digit directory field
  static constexpr int kFolderSlots = 11;
  static constexpr size_t kMaxFolderLength = 127;
  static constexpr size_t kMaxDisplayName = 96;

  TFileCatalogue();
  ~TFileCatalogue();
  TFileCatalogue(const TFileCatalogue&) = delete;
  TFileCatalogue& operator=(const TFileCatalogue&) = delete;

  // Rebuilds everything from the search paths. The cat and dog skeletons found in skill
  // containers are loaded into the skeleton list (and told to the registrar, which may be null).
  void reload(TSkeletonList& skeletons, TSkeletonRegistrar* registrar);
  bool ready() const { return ready_; }

  // Search paths: native folders, without a trailing separator. Path 0 is the game folder.
  int addSearchPath(std::string_view folder);
  // Removes path index >= 1, keeping the order of the others; false otherwise.
  bool deleteSearchPath(int index);
  void keepFirstSearchPath();
  int searchPathCount() const { return static_cast<int>(searchPaths_.size()); }
  const char* searchPath(int index) const;

  int directoryCount() const { return static_cast<int>(directories_.size()); }
  const char* directory(int index) const;
  int fileNameCount() const { return fileNames_.count(); }
  const char* fileName(int index) const { return fileNames_.name(index); }
  int archiveNameCount() const { return archiveNames_.count(); }
  const char* archiveName(int index) const { return archiveNames_.name(index); }
  const char* customName(int index) const { return customNames_.name(index); }

  int entryCount() const { return static_cast<int>(entryOffsets_.size()); }
  // The entry unpacked into one shared buffer, which the next read overwrites; nullptr for a
  // missing entry.
  const TCatalogueEntry* entry(int index) const;

  // The archive name or file name without its four-character prefix (at most 96 characters).
  std::string displayName(int index) const;
  // The native path of the entry's file (for an archived entry, its archive's path); "" for a
  // missing entry.
  std::string filePath(int index) const;
  // 0 man, 1 woman, 2 boy, 3 girl, 4 cat, 5 dog, 6 user, -1 otherwise.
  int category(int index) const;
  // The entry lies inside a FAR archive.
  bool isArchived(int index) const;
  // The type digit of its file, or of its archive name when archived; -1 for a missing entry.
  int fileType(int index) const;
  // The three digits of its file name; -1 for a missing entry.
  int directoryIndex(int index) const;
  // The ".ske" override file beside the entry: its file's directory and its name without prefix.
  std::string overridePath(int index) const;
  // Copies an archived entry's bytes out to the target (nullptr on success, else the message).
  // An entry outside an archive is not extracted ("Invalid entity").
  const char* extract(int index, const std::string& targetPath) const;
  // The entry's own bytes: the member's from its archive, or the whole file. False when they
  // cannot be read.
  bool readEntryBytes(int index, std::vector<uint8_t>& bytes) const;
  // The file a reader of the entry opens: the file itself, or the archived member extracted to
  // temporaryPath(-1). "" when the extraction failed (message set) or the entry is missing.
  std::string extractedPath(int index, const char** message = nullptr) const;

  // "TavorinTemp.tmp" (n < 0) or "TavorinTemp<n>.tmp" in the program's own temporary folder
  // (platform/TemporaryFolder.h), never in a search path.
  std::string temporaryPath(int n) const;
  // "TavorinFARdata.fdf" in search path 0.
  std::string cachePath() const;

  // The first entry whose display name equals the name without regard to case, or -1.
  int findByDisplayName(std::string_view name) const;

  // The next matching entry after the last one returned (continueWalk) or from entry 0; -1
  // when none. kind is TCatalogueEntry::kKindMesh or kKindTexture; species kAnySpecies for
  // any; bodyId -1 for any.
  int enumerate(bool continueWalk, uint8_t kind, uint8_t part, uint8_t age, uint8_t build,
                uint8_t tone, int bodyId, uint8_t species, bool withDirectory, bool stripFolder,
                std::string& text);

  // 1 for a person, the cat or dog skeleton's index, -1 otherwise.
  int skeletonForAnimationName(std::string_view name, const TSkeletonList& skeletons) const;

  // Remembered folders of the file dialogs.
  const char* folderSlot(int slot) const;
  // Keeps the text before the chosen file's last separator when it is shorter than 128.
  void setFolderSlot(int slot, std::string_view chosenFilePath);

  // The "<path>" and "<filepath>" sections of the workspace file.
  void writeWorkspaceSections(FILE* file) const;
  // The tag line has been read; a catalogue tag reads its section to its closing line and
  // gives true; any other tag gives false and reads nothing.
  bool readWorkspaceSection(const TTokenLine& tagLine, TByteCursor& text);

  // The "File Manager" diagnostics dump.
  void dump(FILE* file, bool fileLists, bool entries) const;
  std::string dumpText(bool fileLists, bool entries) const;
  // While set, the scan reports into this file (the diagnostics log); null drops the lines.
  void setReportFile(FILE* file) { report_ = file; }

  // Sets every animation entry's clip range to -1 and stores it back.
  void resetClipRanges();

  // Writes the FAR cache file for the archives of the last scan (atomically); false on failure
  // and when no scan has been made, so a good cache file is never replaced by an empty one.
  bool writeCache();
  // The most the cache file is read: it holds at most 32 767 entries of some 550 bytes at the
  // very longest (an archive name, a comment, a packed record with its channels), under 18 MB,
  // and the stamps of the loose keyframe files, some 300 bytes each. A larger file is no cache:
  // a full scan follows, as for any cache that fails its checks.
  static constexpr uint64_t kCacheFileBound = uint64_t{64} << 20;
  // Takes these bytes as the cache file's contents in place of reading the file.
  void useCacheBytes(std::span<const uint8_t> bytes);
  // Sets the checks of cache file bytes to what their contents give (false when the bytes
  // have no checks to set): writeCache seals what it writes, and the fuzz target seals bytes
  // it has changed so that they reach the records.
  static bool sealCacheBytes(std::vector<uint8_t>& bytes);

  // Number of archive directories the last reload read from archives (the rest came from the
  // cache).
  int archiveDirectoriesRead() const { return directoriesRead_; }
  // The usable files and archive members of the last scan that the catalogue had no room for
  // (past kMaxNames names or kMaxEntries entries), and the entries they would have given.
  int leftOutCount() const { return leftOut_; }

  // Why a file became the entry it did, or none: every file of the last reload whose name
  // matches (with or without its folder or extension, loose or inside an archive). The scan
  // of explain is a full reload.
  struct TExplanation {
    std::string path;    // the file, or the archive holding it
    std::string member;  // the name inside the archive, "" for a loose file
    int typeDigit = -1;
    int directoryIndex = -1;  // -1: the folder was not scanned
    TDirectoryClass directory;
    std::vector<std::string> steps;
    int entry = -1;
    std::string outcome;
  };
  std::vector<TExplanation> explain(std::string_view name, TSkeletonList& skeletons,
                                    TSkeletonRegistrar* registrar);

 private:
  struct TArchiveBook {
    int fileIndex = -1;
    int firstEntry = -1;
    int entryCount = 0;
    uint32_t lastWrite = 0;
    // The archive names of its cat and dog skeleton containers, in member order.
    std::vector<int> skeletonNames;
  };
  // A cat or dog skeleton container inside a cached archive.
  struct TCachedSkeleton {
    std::string name;
    uint32_t size = 0;
    uint32_t offset = 0;
  };
  // What a loose keyframe file gave (its frame count), with the size and last-write time it
  // had when it was read: a file whose size or time differs is read again.
  using TLooseStamp = platform::TFileStamp;
  struct TLooseFact {
    std::string path;
    TLooseStamp stamp;
    int32_t frameCount = 0;
  };
  struct TCachedArchive {
    std::string path;
    uint32_t lastWrite = 0;
    uint32_t entryCount = 0;
    uint32_t blockOffset = 0;
    std::vector<TCachedSkeleton> skeletons;
  };
  // The custom names as the name rules see them; names are compared without regard to case.
  class TCustomTable : public catalogue_rules::TCustomNames {
   public:
    TCustomTable(TNameTable& names, std::unordered_map<std::string, int>& lowered)
        : names_(names), lowered_(lowered) {}
    int findOrAdd(std::string_view name) override;
    int firstPrefixOf(std::string_view text, size_t& length) const override;

   private:
    TNameTable& names_;
    std::unordered_map<std::string, int>& lowered_;
  };

  void clearLists();
  void log(const char* text) const;
  void logf(const char* format, ...) const;
  void walkDirectories();
  // Takes the frame counts of the loose keyframe files from the cache, and reads the others.
  void readKeyframeCounts();
  // A loose keyframe file's count, as readKeyframeCounts found it.
  int keyframeCountOf(int fileIndex) const;
  void classifyItem(int pass, int fileIndex, int nameIndex, int firstArchiveName,
                    TSkeletonList& skeletons, TSkeletonRegistrar* registrar);
  void scanArchive(int fileIndex, TSkeletonList& skeletons, TSkeletonRegistrar* registrar);
  bool useCachedArchive(int fileIndex, const std::string& path, uint32_t lastWrite);
  // Loads the cat and dog skeletons from the containers of a cached archive, as pass 0 of a
  // read archive does.
  void loadCachedSkeletons(int fileIndex, const std::string& path, uint32_t lastWrite,
                           TSkeletonList& skeletons, TSkeletonRegistrar* registrar);
  bool readSkeletonTrailer(size_t records, std::vector<std::vector<TCachedSkeleton>>& out,
                           size_t& trailerStart) const;
  void appendSkeletonTrailer(const std::vector<const TArchiveBook*>& books,
                             std::vector<uint8_t>& out) const;
  // The checks of cache bytes whose skeleton trailer starts at trailerStart: where the check
  // block starts, and the checksums it holds of the records and of the trailer; false when the
  // bytes have no check block.
  static bool findCacheChecks(std::span<const uint8_t> bytes, size_t trailerStart, size_t& checkAt,
                              uint32_t& records, uint32_t& trailer);
  // The loose files' block, just before the skeleton trailer, which starts at trailerStart.
  void readLooseBlock(size_t trailerStart);
  void appendLooseBlock(std::vector<uint8_t>& out) const;
  void readSkills(int fileIndex, int nameIndex, int firstArchiveName, TSkeletonList& skeletons);
  void closeArchive() const;
  bool bytesOf(int fileIndex, int nameIndex, uint32_t size, uint32_t offset,
               std::vector<uint8_t>& bytes) const;
  // The same as a view: of the member's run when it was read ahead (readAhead then set), else
  // of scratch, into which it is read.
  bool memberBytes(int fileIndex, int nameIndex, uint32_t size, uint32_t offset,
                   std::vector<uint8_t>& scratch, std::span<const uint8_t>& bytes,
                   bool* readAhead = nullptr) const;
  int addEntry(const TCatalogueEntry& entry);
  void storeEntry(int index, const TCatalogueEntry& entry);
  void readCacheFile();
  void parseCacheRecords();
  std::string loosePath(int fileIndex) const;
  int digitsOfFile(int fileIndex) const;
  TDirectoryClass directoryClassOf(int fileIndex) const;
  bool beginTrace(const std::string& path, const std::string& member, int type, int directory,
                  TDirectoryClass folder);
  void trace(const std::string& line);
  void endTrace(const char* outcome);
  static int64_t key(int fileIndex, int nameIndex) {
    return (static_cast<int64_t>(fileIndex) << 32) | static_cast<uint32_t>(nameIndex);
  }
  void dumpEntries(std::string& out) const;

  std::vector<std::string> searchPaths_;
  std::vector<std::string> directories_;
  std::unordered_map<std::string, int> directoryIndex_;
  std::vector<TDirectoryClass> directoryClasses_;
  TNameTable fileNames_;
  TNameTable archiveNames_;
  TNameTable customNames_;
  // The custom names in lower case: the first index of each.
  std::unordered_map<std::string, int> customLower_;
  std::vector<uint8_t> entryBytes_;
  std::vector<uint32_t> entryOffsets_;
  mutable TCatalogueEntry shared_;
  std::vector<TArchiveBook> archives_;
  // The archive's FAR bookkeeping index by file-name index.
  std::unordered_map<int, int> archiveOfFile_;
  // For each archive name, the archive (bookkeeping index) it belongs to.
  std::vector<int> archiveNameOwner_;
  // Size and offset of each archive name's member (for the data files of archived skills).
  std::vector<std::pair<uint32_t, uint32_t>> archiveNameSizes_;
  // Loose CFP files by their encoded name in lower case: the first index.
  std::unordered_map<std::string, int> looseCfp_;
  // The CFP members of the archive being scanned, by name after the prefix in lower case.
  std::unordered_map<std::string, int> archiveCfp_;
  bool useCache_ = true;
  // The name of each file as its folder lists it (the extension in its own case): start and
  // length in leafText_, where the names are kept back to back.
  std::vector<std::pair<uint32_t, uint32_t>> leafSpans_;
  std::string leafText_;
  // The frame count of each loose keyframe file by file-name index, read before the passes
  // (kCountNotRead for the other files).
  std::vector<int> keyframeCounts_;
  // The loose keyframe files of the walk, with the stamps the walk took of them and, when
  // the cache file holds the file with that stamp, its frame count there.
  struct TLooseFile {
    int fileIndex = -1;
    std::string path;
    bool stamped = false;
    TLooseStamp stamp;
    bool cached = false;
    int32_t frameCount = 0;
  };
  std::vector<TLooseFile> looseKeyframes_;
  // The loose keyframe files of the cache file by path (the paths in cacheBytes_, the facts
  // without them), and those of the last scan (read or taken from the cache) for the next
  // cache file.
  std::unordered_map<std::string_view, TLooseFact> looseCached_;
  std::vector<TLooseFact> looseFacts_;
  // The archive being scanned, kept open while its members are read.
  mutable platform::TReadOnlyFile openArchive_;
  mutable int openArchiveFile_ = -1;
  mutable uint64_t openArchiveSize_ = 0;
  // The members of the open archive that the passes read, read ahead in a few larger reads:
  // runs of the archive (start, length) back to back in prefetched_.
  struct TPrefetchRun {
    uint64_t start = 0;
    uint32_t length = 0;
    size_t at = 0;  // where the run starts in prefetched_
  };
  void prefetchMembers(int fileIndex, int firstName, int endName);
  // Reads the wanted byte ranges (from, to) of the file in runs.
  static void readRuns(platform::TReadOnlyFile& file,
                       std::vector<std::pair<uint64_t, uint64_t>>& wanted,
                       std::vector<TPrefetchRun>& runs, std::vector<uint8_t>& bytes);
  mutable std::vector<TPrefetchRun> prefetchRuns_;
  mutable std::vector<uint8_t> prefetched_;
  // The joints of the skills of the archive in its pass 1, in which no skeleton changes.
  TJointCache archiveJoints_;
  TFarArchive far_;

  bool cacheLoaded_ = false;
  std::vector<uint8_t> cacheBytes_;
  // Where the skeleton trailer of the cache bytes starts while their loose files' block has
  // not been read yet (the next walk reads it), else 0.
  size_t looseBlockEnd_ = 0;
  std::vector<TCachedArchive> cached_;

  std::string folders_[kFolderSlots];
  FILE* report_ = nullptr;
  bool ready_ = false;
  int enumerateAt_ = -1;
  int directoriesRead_ = 0;
  int leftOut_ = 0;

  // explain: the name looked for (normalised) and the explanations being gathered.
  std::string explainName_;
  std::deque<TExplanation>* explanations_ = nullptr;
  TExplanation* current_ = nullptr;
  std::unordered_map<int64_t, size_t> traced_;
};

namespace catalogue_messages {
inline constexpr const char* kInvalidEntity = "Invalid entity";
}  // namespace catalogue_messages
