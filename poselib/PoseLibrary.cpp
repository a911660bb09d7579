#include "poselib/PoseLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "model/ByteCursor.h"
#include "model/PoseRecord.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/SaveRecovery.h"
#include "platform/Unicode.h"

namespace msg = pose_library_messages;

namespace {

constexpr const char* kDefaultPose = "Default";
constexpr const char* kAllSubset = "All";
constexpr int kMaxMaskJoints = 252;
// Every pose takes at least a name line, a "Time" line and two translation lines.
constexpr size_t kMinPoseLines = 4;

// The header keyword of each version, 1 to 6, and the number of items its header holds.
constexpr const char* kKeywords[] = {"POSELIBRARY",  "POSELIBRARY2", "POSELIBRARY3",
                                     "POSELIBRARY4", "POSELIBRARY5", "POSELIBRARY6"};
constexpr int kHeaderItems[] = {2, 3, 5, 5, 5, 6};

// Names and masks are written one to a line: control characters become blanks.
std::string oneLine(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return out;
}

// Whether two paths name the same file (two spellings of an existing file, or one path).
bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const bool same =
      std::filesystem::equivalent(platform::pathFromUtf8(a), platform::pathFromUtf8(b), ec);
  return ec ? a == b : same;
}

bool readRange(const std::string& path, size_t offset, size_t size, std::vector<uint8_t>& out) {
  platform::TInputFile file;
  out.resize(size);
  return file.open(path) && file.readAt(offset, out.data(), size);
}

}  // namespace

// Reads the text file through the line tokenizer.
struct TPoseLibrary::Reader {
  explicit Reader(std::span<const uint8_t> bytes) : text(bytes) {}

  // The next line that holds any character (a line of blanks too), whole.
  bool wholeLine(std::string& out) {
    for (;;) {
      if (line.readLine(text, ' ') < 0) return false;
      if (line.length() > 0) break;
    }
    // Taken before rejoin puts the line together again, because isEnd compares the first token and
    // not the whole line.
    first.assign(line.token(0));
    line.rejoin(true);
    if (line.tokenCount() > 0) {
      out.assign(line.token(0), static_cast<size_t>(line.length()));
    } else {
      // A line of blanks has no token to copy, so it is rebuilt from its length.
      out.assign(static_cast<size_t>(line.length()), ' ');
    }
    return true;
  }

  // The first token of the next line holding one; false at the end.
  bool nextLine() {
    if (line.readNonEmptyLine(text, ' ') < 0) return false;
    first.assign(line.token(0));
    return true;
  }
  // The lines of a section: count of them, or (count < 0) up to its end line.
  bool section(int count, const char* endTag, std::vector<std::string>& out) {
    std::string text;
    for (int i = 0; count < 0 || i < count; ++i) {
      if (!wholeLine(text)) return false;
      // The end line is consumed but not stored. If the text runs out before it, wholeLine fails
      // and so does the section.
      if (count < 0 && isEnd(endTag)) break;
      out.push_back(std::move(text));
    }
    return true;
  }

  // Whether the last line read is the end line of a section.
  bool isEnd(const char* tag) const { return platform::equalsNoCase(first, tag); }

  // At most how many lines are left: every line ends at a control character or the end.
  size_t linesLeft() const {
    // Starts at 1 for a last line without a line end. A CR LF pair counts twice, so the result may
    // be too high but not too low, which is enough to refuse impossible counts.
    size_t n = 1;
    for (size_t i = text.position(); i < text.size(); ++i) {
      const uint8_t c = text.data()[i];
      if (c < 32 && c != '\t') ++n;
    }
    return n;
  }

  TByteCursor text;
  TTokenLine line;
  std::string first;  // the first token of the last line read
};

TPoseLibrary::TPoseLibrary() {
  reset();
}

void TPoseLibrary::reset() {
  path_.clear();
  picturesIncomplete_ = false;
  displayName_ = kUnnamed;
  skeletonNames_.clear();
  slotMap_.clear();
  poses_.clear();
  poseNames_.clear();
  imageIds_.clear();
  nextImageId_ = 0;
  comments_.clear();
  subsets_.clear();
  deletedPoses_.clear();
  deletedSubsets_.clear();
  modified_ = false;
  version_ = 6;
  pictures_.clear();
  unsavedPictures_.clear();
}

void TPoseLibrary::setDisplayName(const std::string& name) {
  // Only the part after the last slash or backslash is kept: "lib/walk.abc" shows as "walk.abc".
  const size_t slash = name.find_last_of("\\/");
  std::string shown = oneLine(name.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  if (shown.size() > kMaxDisplayName) shown.resize(kMaxDisplayName);
  // A display name is a line of the file: an empty one would not read back.
  displayName_ = shown.empty() ? kUnnamed : shown;
}

std::string TPoseLibrary::picturePath(const std::string& path) {
  if (path.empty()) return path;
  std::string out = path;
  // The picture file lies beside the library and differs in the last character: "walk.abc" has its
  // pictures in "walk.abi".
  out.back() = 'i';
  return out;
}

void TPoseLibrary::setDisplayNameFromPath(const std::string& path) {
  // A name taken from a file's name leaves out its ".psl": the title shows the library's name.
  std::string name = path;
  constexpr std::string_view kExtension = ".psl";
  if (name.size() > kExtension.size()) {
    std::string tail = name.substr(name.size() - kExtension.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == kExtension) name.resize(name.size() - kExtension.size());
  }
  setDisplayName(name);
}

void TPoseLibrary::create(const TSkeletonList& skeletons, const char* path) {
  reset();
  if (path && *path) setDisplayNameFromPath(path);
  for (int i = 0; i < skeletons.count(); ++i) {
    if (skeletons.boneCount(i) > 0) registerSkeleton(skeletons.skeletonName(i), i, skeletons);
  }
}

void TPoseLibrary::growSlotMap(int size) {
  while (static_cast<int>(slotMap_.size()) < size) slotMap_.push_back(-1);
  for (int i = 0; i < 2 && i < static_cast<int>(slotMap_.size()); ++i) slotMap_[i] = i;
}

void TPoseLibrary::registerSkeleton(const char* name, int index, const TSkeletonList& skeletons) {
  if (index < 0 || !name) return;
  // Makes room for the skeleton's own index as well as for the slots of the names, since
  // slotMap_[index] is written below.
  growSlotMap(std::max(index + 1, skeletonNames_.count() + 3));
  int slot = index;
  if (index >= 2) {
    const int known = static_cast<const TNameTable&>(skeletonNames_).find(name);
    if (known >= 0) {
      // The library has this skeleton's poses already.
      slotMap_[index] = 2 + known;
      return;
    }
    // The first name added gets slot 2, the next slot 3. The order of skeletonNames_ therefore
    // fixes the slots, and text() relies on it when it writes name s - 2 for slot s.
    slot = 2 + skeletonNames_.add(name);
    growSlotMap(skeletonNames_.count() + 3);
  }
  slotMap_[index] = slot;
  const int bones = skeletons.boneCount(index);
  if (bones <= 0) return;
  // Skeletons 0 and 1 get a "Default" pose only while the library holds at most one pose, so a new
  // library gets one for each and a loaded one with several poses gets none. Another skeleton gets
  // here only when its name was new.
  if (index >= 2 || poseCount() <= 1) {
    TPose rest;
    if (skeletons.restPose(index, rest))
      appendPose(kDefaultPose, rest, slot,
                 nextImageId_ < INT32_MAX ? nextImageId_++ : nextImageId_);
  }
  // Entries come in pairs, so more than 3 means at least two subsets; skeletons 0 and 1 then get
  // no further "All".
  if (!(index < 2 && subsets_.size() > 3)) {
    // A mask is the slot character, then two flags for the translations, then one per joint. A
    // skeleton of 17 bones in slot 2 gives '2' followed by 19 ones.
    std::string mask(1, static_cast<char>('0' + slot));
    mask.append(2 + static_cast<size_t>(std::min(bones, kMaxMaskJoints)), '1');
    subsets_.push_back(kAllSubset);
    subsets_.push_back(std::move(mask));
  }
}

int TPoseLibrary::slotOf(int skeleton) const {
  if (skeleton == 0 || skeleton == 1) return skeleton;
  // A skeleton the library doesn't know falls back to slot 0, so callers get a usable slot for any
  // number.
  if (skeleton < 0 || skeleton >= static_cast<int>(slotMap_.size())) return 0;
  return slotMap_[static_cast<size_t>(skeleton)] < 0 ? 0 : slotMap_[static_cast<size_t>(skeleton)];
}

bool TPoseLibrary::servesSlot(int poseSlot, int slot) const {
  // A shared pose serves skeletons 0 and 1 alike, but no further slot.
  return poseSlot == slot || (poseSlot == kSharedSlot && (slot == 0 || slot == 1));
}

int TPoseLibrary::appendPose(const char* name, const TPose& pose, int slot, int32_t imageId) {
  // The frame is added first, because it can fail. After that the name and the picture id are
  // added together, which keeps the three lists the same length.
  if (!poses_.addFrames(1)) return -1;
  const int index = poseCount() - 1;
  TPose& stored = *poses_.frame(index);
  stored.clear();
  stored.copy(pose, false);
  stored.owner[0] = slot;
  // The comment number starts at -1, whatever the source pose carried; setComment gives the pose
  // its own.
  stored.owner[1] = -1;
  poseNames_.add(oneLine(name));
  imageIds_.push(imageId);
  return index;
}

const TPose* TPoseLibrary::pose(int index) const {
  return poses_.frame(index);
}

const char* TPoseLibrary::poseName(int index) const {
  if (index < 0 || index >= poseCount()) return "";
  return poseNames_.nameOrUnknown(index);
}

int32_t TPoseLibrary::imageId(int index) const {
  if (index < 0 || index >= imageIds_.size()) return -1;
  return imageIds_[index];
}

const char* TPoseLibrary::poseName(int n, int skeleton) const {
  const int slot = slotOf(skeleton);
  for (int i = 0; i < poseCount(); ++i) {
    // n drops only for poses that serve the slot, because && stops before n-- for the others. n =
    // 1 therefore gives the second serving pose, whatever lies between.
    if (servesSlot(poses_.frame(i)->owner[0], slot) && n-- == 0) return poseName(i);
  }
  return nullptr;
}

int TPoseLibrary::poseIndex(const char* name, int skeleton) const {
  if (!name) return -1;
  const int slot = slotOf(skeleton);
  for (int i = 0; i < poseCount(); ++i) {
    // Names need not be unique; the lowest index wins.
    if (servesSlot(poses_.frame(i)->owner[0], slot) && std::strcmp(poseName(i), name) == 0)
      return i;
  }
  return -1;
}

const char* TPoseLibrary::subsetEntry(int entry) const {
  if (entry < 0 || entry >= subsetEntries()) return nullptr;
  return subsets_[static_cast<size_t>(entry)].c_str();
}

const char* TPoseLibrary::subsetMask(int index) const {
  // Names stand at even entries and their masks right after them: index 4 has its mask at entry 5,
  // and an odd index has none.
  return index >= 0 && index % 2 == 0 ? subsetEntry(index + 1) : nullptr;
}

const char* TPoseLibrary::subsetName(int n, int skeleton) const {
  const int slot = slotOf(skeleton);
  for (size_t k = 0; k + 1 < subsets_.size(); k += 2) {
    const std::string& mask = subsets_[k + 1];
    // A blank first character marks a deleted subset; otherwise that character is '0' plus the
    // slot.
    if (!mask.empty() && mask[0] != ' ' && servesSlot(mask[0] - '0', slot) && n-- == 0)
      return subsets_[k].c_str();
  }
  return nullptr;
}

int TPoseLibrary::subsetIndex(const char* name, int skeleton) const {
  if (!name) return -1;
  const int slot = slotOf(skeleton);
  for (size_t k = 0; k + 1 < subsets_.size(); k += 2) {
    const std::string& mask = subsets_[k + 1];
    if (!mask.empty() && mask[0] != ' ' && servesSlot(mask[0] - '0', slot) && subsets_[k] == name)
      return static_cast<int>(k);
  }
  return -1;
}

void TPoseLibrary::addPose(const char* name, const TPose& pose, int skeleton, const char* comment) {
  // An empty name would be an empty line in the file, which wholeLine skips, so the pose could not
  // be read back.
  if (!name || !*name) return;
  const int index = appendPose(name, pose, slotOf(skeleton),
                               nextImageId_ < INT32_MAX ? nextImageId_++ : nextImageId_);
  if (index < 0) return;
  if (comment) setComment(comment, index);
  modified_ = true;
}

void TPoseLibrary::addSubset(const char* name, const char* mask, int skeleton) {
  if (!name || !*name || !mask || std::strlen(mask) > kMaxMask) return;
  std::string m = oneLine(mask);
  // The first character is overwritten with the slot, so there must be at least one. Whatever the
  // caller put there is lost.
  if (m.empty()) m = " ";
  m[0] = static_cast<char>('0' + slotOf(skeleton));
  subsets_.push_back(oneLine(name));
  subsets_.push_back(std::move(m));
  modified_ = true;
}

void TPoseLibrary::replacePose(int index, const TPose& pose, int skeleton) {
  TPose* stored = poses_.frame(index);
  if (!stored) return;
  // The comment number lives in the pose that is about to be overwritten, so it is carried across.
  // The name and the picture id are kept in other lists and stay as they are.
  const int32_t comment = stored->owner[1];
  stored->clear();
  stored->copy(pose, false);
  stored->owner[0] = slotOf(skeleton);
  stored->owner[1] = comment;
  modified_ = true;
}

void TPoseLibrary::setComment(const char* comment, int index) {
  TPose* p = poses_.frame(index);
  if (!p) return;
  // The pose's present number is passed along with the text. A negative result leaves that number
  // in place.
  const int number = comments_.store(comment ? comment : "", p->owner[1]);
  if (number >= 0) p->owner[1] = number;
  modified_ = true;
}

const char* TPoseLibrary::comment(int index) const {
  const TPose* p = poses_.frame(index);
  return p ? comments_.get(p->owner[1]).c_str() : "";
}

void TPoseLibrary::deletePose(int index) {
  TPose* p = poses_.frame(index);
  // A second delete must stop here: it would note the deleted mark as the former slot, and the
  // undo would then restore that mark.
  if (!p || p->owner[0] == kDeletedSlot) return;
  deletedPoses_.emplace_back(p->owner[0], index);
  p->owner[0] = kDeletedSlot;
  modified_ = true;
}

void TPoseLibrary::undoPoseDeletes(bool all) {
  while (!deletedPoses_.empty()) {
    // Deletes are undone last first; with all, until the list is empty.
    const auto [slot, index] = deletedPoses_.back();
    deletedPoses_.pop_back();
    if (TPose* p = poses_.frame(index)) p->owner[0] = slot;
    modified_ = true;
    if (!all) break;
  }
}

void TPoseLibrary::deleteSubset(int index) {
  if (index < 0 || index % 2 != 0 || index + 1 >= subsetEntries()) return;
  std::string& mask = subsets_[static_cast<size_t>(index) + 1];
  // A mask already blank is refused, since its former slot character is held only in the undo
  // list.
  if (mask.empty() || mask[0] == ' ') return;
  deletedSubsets_.emplace_back(mask[0], index);
  mask[0] = ' ';
  modified_ = true;
}

void TPoseLibrary::undoSubsetDeletes(bool all) {
  while (!deletedSubsets_.empty()) {
    const auto [first, index] = deletedSubsets_.back();
    deletedSubsets_.pop_back();
    if (index + 1 < subsetEntries()) subsets_[static_cast<size_t>(index) + 1][0] = first;
    modified_ = true;
    if (!all) break;
  }
}

bool TPoseLibrary::onlyDefaultPoses() const {
  std::unordered_map<int, int> counts;
  // Returns true from the second pose of a slot on. The call also does the counting, so the shared
  // case below adds its two results with +; with || the count for slot 1 could be skipped.
  // Negative slots are not counted.
  auto count = [&](int slot) { return slot >= 0 && ++counts[slot] > 1; };
  for (int i = 0; i < poseCount(); ++i) {
    const int slot = poses_.frame(i)->owner[0];
    // A pose of both humans counts for each of them.
    const bool crowded = slot == kSharedSlot ? count(0) + count(1) > 0 : count(slot);
    if (crowded) return false;
  }
  return true;
}

std::unordered_set<int32_t> TPoseLibrary::idsInUse() const {
  std::unordered_set<int32_t> ids;
  // Deleted poses are included, as their ids stay in the list. Their pictures thus count as used
  // and are still there if the delete is undone.
  for (int i = 0; i < imageIds_.size(); ++i) ids.insert(imageIds_[i]);
  return ids;
}

namespace {

// The most a picture file can need for a library of that many poses: a record of the largest
// picture per pose, twice over for the pictures no pose uses any more, and some to spare.
uint64_t pictureFileBound(std::span<const uint8_t> library) {
  TTokenLine line;
  TByteCursor text(library);
  const int items = line.readNonEmptyLine(text, ' ');
  const int64_t poses = items > 1 ? std::max(0, line.tokenInt(1)) : 0;
  const uint64_t record = 16 + 2 * static_cast<uint64_t>(TPoseImage::kMaxPixels);
  return std::min<uint64_t>(static_cast<uint64_t>(poses + 64) * 2 * record,
                            platform::kGameFileBound);
}

}  // namespace

const char* TPoseLibrary::load(const std::string& path, const TSkeletonList& skeletons) {
  // A save of the library and its pictures that was stopped part way is finished or undone
  // first.
  platform::finishInterruptedSaves(path);
  std::vector<uint8_t> text, pictures;
  switch (platform::readFileBounded(path, kFileBound, text)) {
    case platform::TReadStatus::kOk:
      break;
    case platform::TReadStatus::kTooLarge:
      return msg::kTooLarge;
    default:
      return msg::kNotFound;
  }
  const std::string picturesPath = picturePath(path);
  std::error_code ec;
  const bool havePictures = std::filesystem::symlink_status(picturesPath, ec).type() !=
                            std::filesystem::file_type::not_found;
  const bool picturesRead =
      !havePictures || platform::readFileBounded(picturesPath, pictureFileBound(text), pictures) ==
                           platform::TReadStatus::kOk;
  const char* message = loadBytes(path, text, pictures, skeletons);
  // Records after the last one that reads are pictures the file may still hold.
  if (path_ == path) {
    picturesIncomplete_ = !picturesRead || pictures_.recordBytes() != pictures.size();
  }
  return message ? message : picturesIncomplete_ ? msg::kPicturesUnreadable : nullptr;
}

const char* TPoseLibrary::loadBytes(const std::string& path, std::span<const uint8_t> bytes,
                                    std::span<const uint8_t> pictures,
                                    const TSkeletonList& skeletons) {
  Reader r(bytes);
  const int items = r.line.readNonEmptyLine(r.text, ' ');
  int version = 0;
  for (int v = 1; v <= 6 && items > 0; ++v) {
    if (std::strcmp(r.line.token(0), kKeywords[v - 1]) == 0) version = v;
  }
  if (version == 0) return msg::kNotLibrary;

  reset();
  path_ = path;
  version_ = version;
  if (items != kHeaderItems[version - 1]) return msg::kDataError;
  const int poseTotal = r.line.tokenInt(1);
  const int subsetLines = version >= 2 ? r.line.tokenInt(2) : 0;
  const int skeletonTotal = version >= 3 ? r.line.tokenInt(3) : 0;
  const int headerNextId = version == 6 ? r.line.tokenInt(5) : 0;
  // Versions 1 to 3 read each section by its count: a count the lines left cannot hold is
  // no library. (Later versions read to each section's end line and take the pose count
  // only as a size.)
  if (version <= 3) {
    const size_t lines = r.linesLeft();
    if (poseTotal < 0 || subsetLines < 0 || skeletonTotal < 0 ||
        static_cast<size_t>(poseTotal) > lines / kMinPoseLines ||
        static_cast<size_t>(subsetLines) > lines || static_cast<size_t>(skeletonTotal) > lines)
      return msg::kDataError;
  }

  std::string lineText;
  if (version >= 5) {
    if (!r.wholeLine(lineText)) return msg::kDataError;
    setDisplayName(lineText);
  } else {
    setDisplayNameFromPath(path);
  }

  // Sections end with their end lines from version 4 on; version 3 counts them.
  if (version >= 3) {
    std::vector<std::string> names;
    if (!r.section(version == 3 ? skeletonTotal : -1, "</skeleton>", names)) return msg::kDataError;
    for (const std::string& name : names) skeletonNames_.add(name);
  }
  // Poses of every named skeleton stay in the file when it is saved, whether or not the
  // program has that skeleton.
  growSlotMap(skeletonNames_.count() + 3);

  nextImageId_ = headerNextId;
  for (int i = 0; version >= 4 || i < poseTotal; ++i) {
    int32_t id = i;
    std::string comment;
    if (version >= 3) {
      if (!r.nextLine()) return msg::kDataError;
      if (version >= 4 && r.isEnd("</pose>")) break;
      int length = r.line.tokenInt(0);
      if (version == 6) {
        id = r.line.tokenInt(0);
        length = r.line.tokenInt(1);
      }
      if (length > 0 && static_cast<size_t>(length) > r.text.remaining()) return msg::kDataError;
      const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
      while (comment.size() < size) {
        if (!r.wholeLine(lineText)) return msg::kDataError;
        comment += lineText;
        if (comment.size() < size && size - comment.size() > kCommentLine) {
          const size_t padded = (comment.size() + kCommentLine - 1) / kCommentLine * kCommentLine;
          comment.resize(padded, ' ');
        }
      }
      if (comment.size() > size) comment.resize(size);
    }
    std::string name;
    if (!r.wholeLine(name)) return msg::kDataError;
    TPose pose;
    int time = 0;
    if (!readPoseRecord(r.text, r.line, pose, time, nullptr)) return msg::kDataError;
    int slot = time;
    if (version == 1 || version == 2) {
      // The first versions stored the root's depth halved.
      TVector3 root = pose.translation(0);
      root.z *= 2;
      pose.setTranslation(0, root);
    }
    if (version == 1) slot = kSharedSlot;
    const int index = appendPose(name.c_str(), pose, slot, id);
    if (index < 0) return msg::kDataError;
    if (!comment.empty()) setComment(comment.c_str(), index);
    if (id >= nextImageId_ && id < INT32_MAX) nextImageId_ = id + 1;
  }

  if (version >= 2 && !r.section(version <= 3 ? subsetLines : -1, "</subset>", subsets_))
    return msg::kDataError;
  // A name without its mask is no subset.
  if (subsets_.size() % 2) subsets_.pop_back();

  modified_ = false;
  if (poseCount() == 0) return msg::kNoData;
  // The pictures are read first, so that the ids given to the "Default" poses are none that
  // the picture file holds already.
  pictures_.scan(pictures);
  for (const TPictureRecordInfo& e : pictures_.entries()) {
    if (e.id >= nextImageId_ && e.id < INT32_MAX) nextImageId_ = e.id + 1;
  }
  for (int i = 0; i < skeletons.count(); ++i) {
    if (skeletons.boneCount(i) > 0) registerSkeleton(skeletons.skeletonName(i), i, skeletons);
  }
  pictures_.checkUse(idsInUse());
  return nullptr;
}

std::string TPoseLibrary::text(const std::vector<int>& newSlot) const {
  const int slots = static_cast<int>(newSlot.size());
  // Turns a slot in memory into its number in the file. The shared slot is kept as it is, and a
  // slot outside newSlot is treated like a dropped one.
  auto written = [&](int slot) {
    if (slot == kSharedSlot) return kSharedSlot;
    return slot >= 0 && slot < slots ? newSlot[static_cast<size_t>(slot)] : kDeletedSlot;
  };
  auto maskSlot = [&](const std::string& mask) {
    if (mask.empty() || mask[0] < '0' || mask[0] == 'P') return kDeletedSlot;
    const int slot = mask[0] - '0';
    return slot < slots ? newSlot[static_cast<size_t>(slot)] : kDeletedSlot;
  };

  // The header with the counts comes before the sections, so the lists are walked twice. Both
  // walks must leave out the same poses, subsets and names, or the counts won't match what
  // follows.
  int poseLines = 0, subsetLines = 0, names = 0;
  size_t longest = 0;
  for (int i = 0; i < poseCount(); ++i) {
    const TPose& p = *poses_.frame(i);
    if (p.owner[0] == kDeletedSlot || written(p.owner[0]) == kDeletedSlot) continue;
    ++poseLines;
    longest = std::max(longest, comments_.get(p.owner[1]).size());
  }
  for (size_t k = 0; k + 1 < subsets_.size(); k += 2) {
    if (maskSlot(subsets_[k + 1]) >= 0) subsetLines += 2;
  }
  for (int s = 2; s < slots; ++s) names += newSlot[static_cast<size_t>(s)] >= 0;

  std::string out;
  char line[128];
  std::snprintf(line, sizeof line, "POSELIBRARY6 %d %d %d %d %d\n", poseLines, subsetLines, names,
                static_cast<int>(longest), static_cast<int>(nextImageId_));
  out += line;
  out += displayName_;
  out += '\n';
  for (int s = 2; s < slots; ++s) {
    if (newSlot[static_cast<size_t>(s)] < 0) continue;
    out += skeletonNames_.nameOrUnknown(s - 2);
    out += '\n';
  }
  out += "</skeleton>\n";
  for (int i = 0; i < poseCount(); ++i) {
    const TPose& p = *poses_.frame(i);
    if (p.owner[0] == kDeletedSlot) continue;
    const int slot = written(p.owner[0]);
    if (slot == kDeletedSlot) continue;
    const std::string& comment = comments_.get(p.owner[1]);
    // The id and the comment's length come before the comment, since loadBytes uses the length to
    // know where the comment ends and the name begins.
    std::snprintf(line, sizeof line, "%d %d\n", static_cast<int>(imageIds_[i]),
                  static_cast<int>(comment.size()));
    out += line;
    for (size_t at = 0; at < comment.size(); at += kCommentLine) {
      out.append(comment, at, kCommentLine);
      out += '\n';
    }
    out += poseName(i);
    out += '\n';
    writePoseRecord(out, p, slot, p.boneCount(), false);
  }
  out += "</pose>\n";
  for (size_t k = 0; k + 1 < subsets_.size(); k += 2) {
    const int slot = maskSlot(subsets_[k + 1]);
    if (slot < 0) continue;
    std::string mask = subsets_[k + 1];
    // Changed in a copy: if slot 2 is dropped, a mask starting with '3' is written with '2' while
    // the one in memory keeps '3'.
    mask[0] = static_cast<char>('0' + slot);
    out += subsets_[k];
    out += '\n';
    out += mask;
    out += '\n';
  }
  out += "</subset>\n";
  return out;
}

const char* TPoseLibrary::save(const char* path) {
  const std::string target = path && *path ? path : path_;
  if (target.empty()) return msg::kSaveOpen;
  const bool elsewhere = !sameFile(target, path_);

  // To another library: the pictures that poses use go with it.
  std::vector<uint8_t> pictureBytes;
  TPoseImageFile pictureTable;
  if (elsewhere) {
    std::vector<uint8_t> old;
    if (path_.empty()) {
      old = unsavedPictures_;
    } else if (!platform::readFile(picturePath(path_), old) && picturesIncomplete_) {
      // Pictures that cannot be read are never dropped: the library is not saved without them.
      return msg::kSavePictures;
    }
    // A picture file that cannot be read whole goes as it is, with what could not be read.
    pictureBytes = picturesIncomplete_ ? old : pictures_.usedRecords(old, idsInUse());
    pictureTable.scan(pictureBytes);
    pictureTable.checkUse(idsInUse());
  }

  // Slot compaction: slots 0 and 1 stay; a further slot stays only when more than one pose
  // serves it (a lone "Default" pose does not keep a skeleton in the file).
  const int slots =
      std::max(2, std::min(skeletonNames_.count() + 2, static_cast<int>(slotMap_.size())));
  std::vector<int> serving(static_cast<size_t>(slots), 0);
  for (int i = 0; i < poseCount(); ++i) {
    const int slot = poses_.frame(i)->owner[0];
    if (slot >= 0 && slot < slots) ++serving[static_cast<size_t>(slot)];
  }
  std::vector<int> newSlot(static_cast<size_t>(slots), kDeletedSlot);
  for (int s = 0, dropped = 0; s < slots; ++s) {
    if (s < 2 || serving[static_cast<size_t>(s)] > 1) {
      newSlot[static_cast<size_t>(s)] = s - dropped;
    } else {
      ++dropped;
    }
  }

  const std::string keptName = displayName_;
  if (displayName_ == kUnnamed && path && *path) setDisplayNameFromPath(path);
  const std::string contents = text(newSlot);

  // The picture file first, the library that refers to it last: both or neither.
  platform::TMultiFileSave files;
  if (elsewhere) files.add(picturePath(target), pictureBytes.data(), pictureBytes.size());
  FILE* library = files.add(target, false);
  bool ok = library && std::fwrite(contents.data(), 1, contents.size(), library) == contents.size();
  ok = ok && files.commit();
  if (!ok) {
    displayName_ = keptName;
    return msg::kSaveOpen;
  }
  if (elsewhere) {
    pictures_ = std::move(pictureTable);
    path_ = target;
    unsavedPictures_.clear();
  }
  modified_ = false;
  version_ = 6;
  return nullptr;
}

bool TPoseLibrary::loadImage(int index, TPoseImage& image) const {
  // Cleared first, so a failed lookup or read doesn't leave an earlier picture marked valid.
  image.valid = false;
  const int entry = pictures_.find(imageId(index));
  if (index < 0 || index >= poseCount() || entry < 0) return false;
  const TPictureRecordInfo& e = pictures_.entries()[static_cast<size_t>(entry)];
  std::vector<uint8_t> bytes;
  if (path_.empty()) {
    if (e.offset + e.bytes > unsavedPictures_.size()) return false;
    bytes.assign(unsavedPictures_.begin() + static_cast<std::ptrdiff_t>(e.offset),
                 unsavedPictures_.begin() + static_cast<std::ptrdiff_t>(e.offset + e.bytes));
  } else if (!readRange(picturePath(path_), e.offset, e.bytes, bytes)) {
    return false;
  }
  TByteCursor in(bytes);
  TPictureRecordInfo info;
  // The id is compared again because the file may have changed since the table was made, and
  // another record may now lie at this offset.
  return readPictureRecord(in, &image, info) && info.id == e.id;
}

bool TPoseLibrary::storeImage(int index, const TPoseImage& image) {
  // A picture file that cannot be read whole is kept as it is: nothing is added to it.
  if (index < 0 || index >= poseCount() || picturesIncomplete_) return false;
  const int32_t id = nextImageId_;
  std::vector<uint8_t> record;
  if (!appendPictureRecord(record, image, id)) return false;
  TPictureRecordInfo info;
  {
    TByteCursor in(record);
    if (!readPictureRecord(in, nullptr, info)) return false;
  }
  const std::string file = picturePath(path_);
  std::error_code ec;
  const std::filesystem::path native = platform::pathFromUtf8(file);
  const uintmax_t size = path_.empty() ? unsavedPictures_.size()
                         : std::filesystem::exists(native, ec)
                             ? std::filesystem::file_size(native, ec)
                             : 0;
  if (ec) return false;

  if (path_.empty()) {
    // A library not yet saved keeps its pictures until its first save writes them.
    info.offset = unsavedPictures_.size();
    unsavedPictures_.insert(unsavedPictures_.end(), record.begin(), record.end());
    pictures_.add(info);
  } else if (pictures_.unused || size != pictures_.fileBytes()) {
    // The pictures in use (the pose's own no longer is), then the new one, in one new file.
    std::unordered_set<int32_t> ids;
    for (int i = 0; i < poseCount(); ++i) {
      if (i != index) ids.insert(imageIds_[i]);
    }
    std::vector<uint8_t> old;
    platform::readFile(file, old);
    std::vector<uint8_t> bytes = pictures_.usedRecords(old, ids);
    TPoseImageFile table;
    table.scan(bytes);
    info.offset = bytes.size();
    bytes.insert(bytes.end(), record.begin(), record.end());
    if (!platform::writeFileAtomic(file, bytes.data(), bytes.size())) return false;
    table.add(info);
    pictures_ = std::move(table);
  } else {
    // Appended in place; a write that fails is cut off again.
    FILE* f = platform::openFile(file, "ab");
    if (!f) return false;
    bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::filesystem::resize_file(native, size, ec);
      return false;
    }
    info.offset = static_cast<size_t>(size);
    pictures_.add(info);
  }
  imageIds_[index] = id;
  ++nextImageId_;
  // The pose's former picture may now be one that no pose uses.
  pictures_.checkUse(idsInUse());
  modified_ = true;
  return true;
}
