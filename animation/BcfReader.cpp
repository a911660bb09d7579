/*
 * Walks a skill container front to back through one TByteCursor and keeps only what the current
 * mode asks for. The public read calls lead to read(), which clears old results, presets an error
 * and runs parse(); that calls the record functions in file order, because a record does not store
 * its size and the next one starts where the last stopped. mode_ is the shared switch those
 * functions consult before adding to names_, frames_, offsets_ or bones_. The motion accessors
 * then pick results out of names_ by position, so they make sense only after a successful
 * readSkill.
 */
#include "animation/BcfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/ByteCursor.h"
#include "platform/FileIO.h"

namespace {

// The fewest bytes each kind of record can take: a count from the file is checked against
// these before anything is looped over.
constexpr size_t kMinString = 1;
constexpr size_t kMinSkeleton = kMinString + 4;
// 54 bytes: two empty strings, the props flag, three translation and four rotation floats, four
// flags and the wiggle power. If readSkeletonRecord changes what it consumes, this must follow,
// since a minimum that is too large refuses valid files.
constexpr size_t kMinBone = 2 * kMinString + 4 + 3 * 4 + 4 * 4 + 4 * 4 + 4;
constexpr size_t kMinProp = 2 * kMinString;
constexpr size_t kMinSuit = kMinString + 3 * 4;
constexpr size_t kMinSkin = 2 * kMinString + 2 * 4;
constexpr size_t kMinSkill = 2 * kMinString + 6 * 4;
// The name's length byte and the eight 32-bit fields of readMotionRecord, 33 bytes with no props.
constexpr size_t kMinMotion = kMinString + 8 * 4;
constexpr size_t kMinKeyedProp = 4 + 4;
constexpr size_t kMinPropList = 4;

// A count is taken as the number of records to read; none when it is negative.
bool countFits(const TByteCursor& in, int32_t count, size_t minSize) {
  return count <= 0 || in.fits(static_cast<uint64_t>(count), minSize);
}

// A game string, kept to buffer - 1 characters (and to its first NUL, as text); the rest
// of its bytes are consumed.
bool readString(TByteCursor& in, std::string& out, size_t buffer) {
  uint8_t shortLength = 0;
  if (!in.readU8(shortLength)) return false;
  int64_t length = shortLength;
  // 255 is an escape and not a length, so a string of exactly 255 bytes needs the long form too.
  if (shortLength == 255) {
    int32_t longLength = 0;
    if (!in.readI32(longLength) || longLength < 0) return false;
    length = longLength;
  }
  // Checked on the full length, before the cut, so a string that runs past the end fails even when
  // its kept part would fit.
  if (static_cast<uint64_t>(length) > in.remaining()) return false;
  // With a buffer of 100, a 120-byte string keeps 99 bytes and the final skip consumes the other
  // 21; without that skip the next field would be read from the middle of the string.
  const size_t keep = std::min<size_t>(static_cast<size_t>(length), buffer - 1);
  if (!in.readString(out, keep)) return false;
  const size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return in.skip(static_cast<size_t>(length) - keep);
}

// Goes through readString so that skipped and kept strings consume their bytes by the same rules.
bool skipString(TByteCursor& in) {
  std::string ignored;
  return readString(in, ignored, TBcfReader::kStringBuffer);
}

// Consumes one props list, a count and then two strings for each prop, and keeps nothing. A
// negative count reads as an empty list.
bool readProps(TByteCursor& in) {
  int32_t count = 0;
  if (!in.readI32(count) || !countFits(in, count, kMinProp)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!skipString(in) || !skipString(in)) return false;
  }
  return true;
}

// A count of props lists, then the lists; a count of 1 is the common case.
bool readPropLists(TByteCursor& in, int32_t lists) {
  if (!countFits(in, lists, kMinPropList)) return false;
  for (int32_t i = 0; i < lists; ++i) {
    if (!readProps(in)) return false;
  }
  return true;
}

// A count of keyed props lists; each is a count of entries, each entry a key (a time) and a
// props list.
bool readKeyedPropLists(TByteCursor& in, int32_t lists) {
  if (!countFits(in, lists, kMinPropList)) return false;
  for (int32_t i = 0; i < lists; ++i) {
    int32_t count = 0;
    if (!in.readI32(count) || !countFits(in, count, kMinKeyedProp)) return false;
    for (int32_t k = 0; k < count; ++k) {
      int32_t key = 0;
      if (!in.readI32(key) || !readProps(in)) return false;
    }
  }
  return true;
}

}  // namespace

// Returns the results to "nothing read". bones_ is left as it is; boneCount_ at -1 is what marks
// its contents as not current.
void TBcfReader::reset() {
  names_.clear();
  frames_.clear();
  offsets_.clear();
  boneCount_ = -1;
  skeletonName_ = -1;
}

// Sets both forms of the error together. The pointer itself is kept, so the text must have static
// storage; nullptr clears the error.
void TBcfReader::setError(const char* fixed) {
  fixedError_ = fixed;
  error_ = fixed ? fixed : "";
}

bool TBcfReader::readSkeleton(const std::string& path) {
  return readPath(path, TMode::kReadSkeleton, -1);
}
bool TBcfReader::readSkeleton(std::span<const uint8_t> bytes) {
  return read(bytes, TMode::kReadSkeleton, -1);
}
bool TBcfReader::listSkills(const std::string& path) {
  return readPath(path, TMode::kListSkills, -1);
}
bool TBcfReader::listSkills(std::span<const uint8_t> bytes) {
  return read(bytes, TMode::kListSkills, -1);
}
bool TBcfReader::readSkill(const std::string& path, int index) {
  return readPath(path, TMode::kSkipToSelectedSkill, index);
}
bool TBcfReader::readSkill(std::span<const uint8_t> bytes, int index) {
  return read(bytes, TMode::kSkipToSelectedSkill, index);
}

// When the file can't be loaded, read() is not reached, so the results of an earlier read are
// cleared here instead.
bool TBcfReader::readPath(const std::string& path, TMode mode, int selected) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, TBcfReader::kFileBound, bytes, bcf_messages::kOpen, bcf_messages::kNotAllRead)) {
    reset();
    mode_ = TMode::kIdle;
    setError(message);
    return false;
  }
  return read(bytes, mode, selected);
}

bool TBcfReader::read(std::span<const uint8_t> bytes, TMode mode, int selected) {
  reset();
  mode_ = mode;
  selected_ = selected;
  // Preset so that a plain "return false" in the record functions reports running off the end.
  // Places with a more exact reason overwrite it, and success clears it.
  setError(bcf_messages::kRunOff);
  TByteCursor in(bytes);
  // A failed parse leaves whatever was recorded up to that point, so the results count only when
  // this returns true.
  const bool ok = parse(in);
  mode_ = TMode::kIdle;
  if (ok) setError(nullptr);
  return ok;
}

bool TBcfReader::parse(TByteCursor& in) {
  int32_t skeletons = 0;
  if (!in.readI32(skeletons) || !countFits(in, skeletons, kMinSkeleton)) return false;
  for (int32_t i = 0; i < skeletons; ++i) {
    if (!readSkeletonRecord(in)) return false;
  }
  int32_t suits = 0;
  if (!in.readI32(suits) || !countFits(in, suits, kMinSuit)) return false;
  for (int32_t i = 0; i < suits; ++i) {
    if (!readSuitRecord(in)) return false;
  }
  int32_t skills = 0;
  if (!in.readI32(skills) || !countFits(in, skills, kMinSkill)) return false;
  // mode_ is switched for the selected skill alone and put back after each record, so the skills
  // around it are parsed without being recorded. With an index of 2, only the third record sees
  // kReadSelectedSkill. An index that matches no skill is no error here: the read can succeed with
  // motionCount() at 0.
  const TMode listMode = mode_;
  for (int32_t i = 0; i < skills; ++i) {
    if (listMode == TMode::kSkipToSelectedSkill && i == selected_) {
      mode_ = TMode::kReadSelectedSkill;
    }
    const bool ok = readSkillRecord(in);
    mode_ = listMode;
    if (!ok) return false;
  }
  if (!in.atEnd()) {
    setError(bcf_messages::kNotAllRead);
    return false;
  }
  return true;
}

bool TBcfReader::readSkeletonRecord(TByteCursor& in) {
  const bool record = mode_ == TMode::kReadSkeleton;
  std::string name;
  int32_t count = 0;
  if (!readString(in, name, kStringBuffer) || !in.readI32(count)) return false;
  // Tested before countFits so that an oversized count gets its own message, and in each mode, not
  // just when recording. The limit itself is refused: 63 bones are the most a skeleton can have.
  // An earlier skeleton in the file may already have set the two fields, hence their return to -1.
  if (count >= kMaxBones) {
    setError(bcf_messages::kTooManyBones);
    boneCount_ = -1;
    skeletonName_ = -1;
    return false;
  }
  if (!countFits(in, count, kMinBone)) return false;
  // Each further skeleton record overwrites the count, the name index and the bones from slot 0,
  // so the last one stands.
  if (record) {
    skeletonName_ = names_.add(name);
    boneCount_ = count;
  }
  for (int32_t b = 0; b < count; ++b) {
    std::string boneName, parentName;
    int32_t hasProps = 0;
    // The translation is in 0 to 2, the rotation's x, y, z in 3 to 5 and its w in 6, which is why
    // w is taken from the end below.
    float values[7];
    if (!readString(in, boneName, kStringBuffer) || !readString(in, parentName, kStringBuffer) ||
        !in.readI32(hasProps)) {
      return false;
    }
    if (!readPropLists(in, hasProps)) return false;
    for (float& v : values) {
      if (!in.readF32(v)) return false;
    }
    // canTranslate, canRotate, canBlend, canWiggle and the wiggle power.
    if (!in.skip(5 * 4)) return false;
    if (record) {
      TBone& bone = bones_[b];
      bone.name = names_.add(boneName);
      bone.parent = names_.add(parentName);
      bone.translation = TVector3{values[0], values[1], values[2]};
      bone.rotation = TQuaternion{values[6], values[3], values[4], values[5]};
    }
  }
  return true;
}

// Suits are consumed only to reach the skills behind them; no mode records anything from them.
bool TBcfReader::readSuitRecord(TByteCursor& in) {
  int32_t suitType = 0, hasProps = 0, skins = 0;
  if (!skipString(in) || !in.readI32(suitType) || !in.readI32(hasProps)) return false;
  if (!readPropLists(in, hasProps)) return false;
  if (!in.readI32(skins) || !countFits(in, skins, kMinSkin)) return false;
  for (int32_t s = 0; s < skins; ++s) {
    int32_t skinProps = 0, propCount = 0;
    if (!skipString(in) || !skipString(in) || !in.readI32(skinProps) || !in.readI32(propCount)) {
      return false;
    }
    // Here any nonzero value announces a single props list, which carries its own count; it is not
    // a number of lists as in readPropLists.
    if (propCount != 0 && !readProps(in)) return false;
  }
  return true;
}

bool TBcfReader::readSkillRecord(TByteCursor& in) {
  std::string skillName, animationName;
  if (!readString(in, skillName, kStringBuffer) || !readString(in, animationName, kStringBuffer)) {
    return false;
  }
  // duration, distance, isMoving, numTranslations, numRotations
  int32_t motions = 0;
  if (!in.skip(5 * 4) || !in.readI32(motions) || !countFits(in, motions, kMinMotion)) {
    return false;
  }
  // The order of the adds is what the accessors index by: for a selected skill, name 0 is the
  // skill, name 1 the animation, and motion m is at m + 2.
  if (mode_ == TMode::kListSkills) names_.add(skillName);
  if (mode_ == TMode::kReadSelectedSkill) {
    names_.add(skillName);
    names_.add(animationName);
  }
  // Carried by reference through the motions of this skill, so that the first one can set the
  // frame count that later ones are compared with.
  bool firstMotion = true;
  int firstFrames = 0;
  for (int32_t m = 0; m < motions; ++m) {
    if (!readMotionRecord(in, firstMotion, firstFrames)) return false;
  }
  // A skill without motions lists 0 frames, so that frames and names stay in step.
  if (mode_ == TMode::kListSkills && firstMotion) frames_.add("0");
  return true;
}

bool TBcfReader::readMotionRecord(TByteCursor& in, bool& firstMotion, int& firstFrames) {
  std::string boneName;
  int32_t frames = 0, hasTranslation = 0, hasRotation = 0, translationOffset = 0,
          rotationOffset = 0, propLists = 0, keyedLists = 0;
  // The order of the tests is the order of the fields: each count must be read before the lists it
  // governs. The four bytes skipped after the frame count are not used.
  if (!readString(in, boneName, kMotionBoneBuffer) || !in.readI32(frames) || !in.skip(4) ||
      !in.readI32(hasTranslation) || !in.readI32(hasRotation) || !in.readI32(translationOffset) ||
      !in.readI32(rotationOffset) || !in.readI32(propLists) || !readPropLists(in, propLists) ||
      !in.readI32(keyedLists) || !readKeyedPropLists(in, keyedLists)) {
    return false;
  }

  const bool record = mode_ == TMode::kListSkills || mode_ == TMode::kReadSelectedSkill;
  if (record && firstMotion) frames_.add(std::to_string(frames));
  if (firstMotion) firstFrames = frames;
  firstMotion = false;
  if (mode_ == TMode::kReadSelectedSkill) {
    // A motion may have 0 frames or as many as the first. After a first motion of 30, one of 25
    // fails with "Unexpected number of frames (25 not 30)".
    if (frames != 0 && frames != firstFrames) {
      char message[100];
      std::snprintf(message, sizeof message, bcf_messages::kFramesDiffer, frames, firstFrames);
      // This text is made up at run time, so the preset fixed pointer has to be cleared, or
      // fixedErrorText() would still report running off the end.
      error_ = message;
      fixedError_ = nullptr;
      return false;
    }
    // "10Hand" is a bone Hand with translation and no rotation. The bone name is cut to 97
    // characters, so with its two flags the entry has at most 99, as many as other strings keep.
    std::string entry;
    entry += hasTranslation != 0 ? '1' : '0';
    entry += hasRotation != 0 ? '1' : '0';
    entry += boneName;
    names_.add(entry);
    // Pushed once per entry, so that offsets_[m] belongs to the name at m + 2.
    offsets_.push_back({translationOffset, rotationOffset});
  }
  return true;
}

// The range tested is the array's and not boneCount_: slots from boneCount() up may hold defaults
// or bones of an earlier read, so callers should stay below it.
const TBcfReader::TBone* TBcfReader::bone(int index) const {
  return (index >= 0 && index < kMaxBones) ? &bones_[index] : nullptr;
}

const char* TBcfReader::animationName() const {
  const char* name = names_.count() >= 2 ? names_.name(1) : nullptr;
  return name ? name : "Unknown file";
}

int TBcfReader::motionCount() const {
  return names_.count() > 2 ? names_.count() - 2 : 0;
}

// Steps over the two flag characters that readMotionRecord put before the name.
const char* TBcfReader::motionBoneName(int motion) const {
  const char* entry = (motion >= 0 && motion < motionCount()) ? names_.name(motion + 2) : nullptr;
  return entry ? entry + 2 : "Unknown joint";
}

bool TBcfReader::motionTranslated(int motion) const {
  const char* entry = (motion >= 0 && motion < motionCount()) ? names_.name(motion + 2) : nullptr;
  return entry && entry[0] == '1';
}

bool TBcfReader::motionRotated(int motion) const {
  const char* entry = (motion >= 0 && motion < motionCount()) ? names_.name(motion + 2) : nullptr;
  return entry && entry[1] == '1';
}

// The size of offsets_ is tested as well because motionCount() only looks at names_: after listing
// five skills it gives 3 while offsets_ is empty.
int TBcfReader::motionTranslationOffset(int motion) const {
  return (motion >= 0 && motion < motionCount() && static_cast<size_t>(motion) < offsets_.size())
             ? offsets_[static_cast<size_t>(motion)].first
             : -1;
}

int TBcfReader::motionRotationOffset(int motion) const {
  return (motion >= 0 && motion < motionCount() && static_cast<size_t>(motion) < offsets_.size())
             ? offsets_[static_cast<size_t>(motion)].second
             : -1;
}

// After readSkill the frames list holds at most the first motion's count, as text; a skill without
// motions leaves it empty, which gives 0.
int TBcfReader::frameCount() const {
  const char* entry = frames_.count() > 0 ? frames_.name(0) : nullptr;
  return entry ? std::atoi(entry) : 0;
}
