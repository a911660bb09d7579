/*
 * Loads skeletons from text files or from container records, answers questions about their bones,
 * and turns a pose into bone matrices. Both loaders first put a name index into a bone's parent
 * field; resolveParents then swaps it for a bone number, parentsFormTree refuses loops, and
 * linkMirrors pairs left and right bones, in that order, before the registrar hears of the
 * skeleton. Skeleton and bone names share one table, so equal names can be compared as integers.
 * The transforms rely on the checked parent links to reach a root.
 */
#include "model/Skeleton.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace msg = skeleton_messages;

TSkeletonList::TSkeletonList() : names_(kNameRetention) {}

TSkeleton* TSkeletonList::newSlot() {
  try {
    // Room grows by eight slots at a time. The vector holds pointers, so a TSkeleton stays at its
    // address when the vector moves.
    if (skeletons_.size() == skeletons_.capacity()) skeletons_.reserve(skeletons_.size() + 8);
    skeletons_.push_back(std::make_unique<TSkeleton>());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return skeletons_.back().get();
}

const char* TSkeletonList::loadStartupSkeletons(const std::string& gameFolder,
                                                TSkeletonRegistrar* registrar) {
  if (gameFolder.empty()) return msg::kNoGameFolder;
  // The order matters: in an empty list the adult takes slot 0 and the child slot 1, the two slots
  // that a pose with owner -1 fits. The first failure ends the loop.
  for (const char* name : {"\\GameData\\adult-skeleton.cmx", "\\GameData\\child-skeleton.cmx"}) {
    const char* result =
        loadTextSkeleton(platform::nativeGamePath(gameFolder, name), gameFolder + name, registrar);
    if (result) return result;
  }
  return nullptr;
}

const char* TSkeletonList::loadTextSkeleton(const std::string& path,
                                            TSkeletonRegistrar* registrar) {
  return loadTextSkeleton(path, path, registrar);
}

const char* TSkeletonList::loadTextSkeleton(const std::string& path, const std::string& namePath,
                                            TSkeletonRegistrar* registrar) {
  if (path.empty()) return msg::kNotNamed;
  std::vector<uint8_t> bytes;
  // A file that cannot be read takes up no slot, because newSlot is called only once the bytes are
  // here.
  if (const char* message =
          platform::readFileOrMessage(path, kFileBound, bytes, msg::kNotFound, msg::kFormat)) {
    return message;
  }
  return loadTextSkeleton(namePath, bytes.data(), bytes.size(), registrar);
}

namespace {

// The skeleton's name is the file name's stem: the path split at its last separator, then
// the file name at its last full stop.
std::string skeletonNameFromPath(const std::string& path) {
  std::string gamePath = path;
  // Both kinds of separator are accepted: "GameData/adult-skeleton.cmx" is split at the backslash
  // into "adult-skeleton.cmx", then at the full stop into "adult-skeleton". A path without a
  // folder part keeps the default name.
  for (char& c : gamePath) {
    if (c == '/') c = '\\';
  }
  TTokenLine tokens;
  std::string file = "unknown skeleton.cmx";
  if (gamePath.size() < static_cast<size_t>(TTokenLine::kMaxLine) &&
      tokens.splitString(gamePath.c_str(), '\\', TTokenLine::kSplitLast) == 2) {
    file = tokens.token(1);
  } else if (gamePath.size() >= static_cast<size_t>(TTokenLine::kMaxLine)) {
    // A path too long for one line still names its file.
    file = gamePath.substr(gamePath.find_last_of('\\') + 1);
    if (file.empty()) file = "unknown skeleton.cmx";
  }
  if (tokens.splitString(file.c_str(), '.', TTokenLine::kSplitLast) == 2) return tokens.token(0);
  return "unknown skeleton";
}

// True when the parent links of the first count bones lead to a root from every bone.
bool parentsFormTree(const TSkeleton& s) {
  for (int b = 0; b < s.boneCount; ++b) {
    int steps = 0;
    for (int p = s.bones[b].parent; p >= 0; p = s.bones[p].parent) {
      // The range test comes before p is used as an index in the loop's step. Among n bones a walk
      // without a loop passes fewer than n ancestors, so more than n steps proves a loop: with 3
      // bones, two of them each other's parent, the fourth step returns false.
      if (p >= s.boneCount || ++steps > s.boneCount) return false;
    }
  }
  return true;
}

// Replaces each bone's parent name index by the bone of this skeleton with that name
// (the last such bone), or -1.
void resolveParents(TSkeleton& s) {
  for (int b = 0; b < s.boneCount; ++b) {
    const int parentName = s.bones[b].parent;
    int parent = -1;
    if (parentName >= 0) {
      for (int k = 0; k < s.boneCount; ++k) {
        if (s.bones[k].name == parentName) parent = k;
      }
    }
    // Overwriting in place does not disturb later searches, which read the other bones' names and
    // not their parents. A parent name that no bone here carries makes the bone a root.
    s.bones[b].parent = parent;
  }
  for (int b = s.boneCount; b < kMaxBones; ++b) s.bones[b].parent = -1;
}

}  // namespace

const char* TSkeletonList::loadTextSkeleton(const std::string& path, const uint8_t* data,
                                            size_t size, TSkeletonRegistrar* registrar) {
  if (path.empty()) return msg::kNotNamed;
  // The slot is taken before parsing and stays after a failure, with its name but no bones, so a
  // failed parse still uses up an index.
  TSkeleton* s = newSlot();
  if (!s) return msg::kNoMemory;
  const int index = count() - 1;

  const std::string name = skeletonNameFromPath(path);
  s->name = names_.find(name, true);
  // The first letter of the file's stem, in lower case, decides which bone carries the three
  // additional lines skipped below.
  const bool adult = !name.empty() && name[0] == 'a';

  TByteCursor text(data, size);
  TTokenLine line;
  auto fail = [&](const char* message) {
    s->boneCount = 0;
    // Parents read so far are still name indexes; clearing them keeps them from being taken for
    // bone numbers.
    for (TBoneRecord& b : s->bones) b.parent = -1;
    return message;
  };
  auto skipLines = [&](int n) {
    for (int i = 0; i < n; ++i) {
      if (line.readNonEmptyLine(text, ' ') < 0) return false;
    }
    return true;
  };

  // Comment, version, skeleton count, skeleton name. A count of 0 is a suit or skill file.
  if (!skipLines(2)) return fail(msg::kFormat);
  if (line.readNonEmptyLine(text, ' ') < 0) return fail(msg::kFormat);
  // Only a lone "0" is told apart. Another count is not looked at, and one skeleton is read.
  if (line.tokenCount() == 1 && std::string_view(line.token(0)) == "0") {
    return fail(msg::kNoSkeleton);
  }
  if (!skipLines(1)) return fail(msg::kFormat);
  if (line.readNonEmptyLine(text, ' ') != 1) return fail(msg::kFormat);
  const int boneCount = line.tokenInt(0);
  // A count below 1 gets the same message as one above 42.
  if (boneCount < 1 || boneCount > kMaxBones) return fail(msg::kTooMany);

  s->boneCount = boneCount;
  for (int i = 0; i < boneCount; ++i) {
    TBoneRecord& bone = s->bones[i];
    bone = TBoneRecord();
    if (line.readNonEmptyLine(text, ' ') != 1) return fail(msg::kFormat);
    bone.name = names_.find(line.token(0), true);
    if (line.readNonEmptyLine(text, ' ') != 1) return fail(msg::kFormat);
    // This lookup does not add the name, so a parent must already be in the table, for instance as
    // an earlier bone. A name not found gives -1, a root.
    bone.parent = names_.find(line.token(0));
    if (!skipLines(1)) return fail(msg::kFormat);
    // Three more lines belong to the second bone of an adult and to the first bone of other
    // skeletons. Skipping them at the wrong bone would shift the reads that follow.
    if ((i == 0 && !adult) || (i == 1 && adult)) {
      if (!skipLines(3)) return fail(msg::kFormat);
    }
    if (line.readNonEmptyLine(text, ' ') != 5) return fail(msg::kFormat);
    bone.translation = {line.tokenFloat(1), line.tokenFloat(2), line.tokenFloat(3)};
    if (line.readNonEmptyLine(text, ' ') != 6) return fail(msg::kFormat);
    // TQuaternion starts with w, which the file puts last, so token 4 leads: "| 0 0 0 1 |" becomes
    // w = 1, the identity.
    bone.rotation = {line.tokenFloat(4), line.tokenFloat(1), line.tokenFloat(2),
                     line.tokenFloat(3)};
    // A bone takes ten lines in all, or thirteen with the additional three.
    if (!skipLines(5)) return fail(msg::kFormat);
  }
  resolveParents(*s);
  // A bone that is its own ancestor would make every transform walk forever.
  if (!parentsFormTree(*s)) return fail(msg::kFormat);
  linkMirrors(*s);
  if (registrar) registrar->skeletonLoaded(names_.nameOrUnknown(s->name), index, *this);
  return nullptr;
}

const char* TSkeletonList::loadContainerSkeleton(const TContainerSkeleton& source,
                                                 const char* readerMessage,
                                                 TSkeletonRegistrar* registrar,
                                                 TSkeletonVariant variant) {
  if (readerMessage) return readerMessage;
  if (source.boneCount > kMaxBones || source.bones.size() > static_cast<size_t>(kMaxBones)) {
    return msg::kTooMany;
  }
  if (source.boneCount < 0 || source.bones.size() != static_cast<size_t>(source.boneCount)) {
    return msg::kFormat;
  }
  // Looks through the whole shared table, so a name already used by a bone is refused as well. It
  // has to run before the name is added below.
  if (names_.find(source.name) >= 0) return msg::kNotUnique;

  // Built outside the list and moved in at the end, so a refused record takes no slot, unlike in
  // the text loader. Names added on the way stay in the table.
  auto record = std::make_unique<TSkeleton>();
  record->name = names_.find(source.name, true);
  record->boneCount = source.boneCount;
  for (int i = 0; i < source.boneCount; ++i) {
    const TContainerSkeleton::Bone& in = source.bones[static_cast<size_t>(i)];
    if (!in.name || !in.parent) return msg::kFormat;
    TBoneRecord& bone = record->bones[i];
    bone.name = names_.find(*in.name, true);
    // The parent's name is added if missing, so a bone may come before its parent here.
    bone.parent = names_.find(*in.parent, true);
    bone.mirror = -1;
    bone.translation = in.translation;
    bone.rotation = in.rotation;
  }
  resolveParents(*record);
  if (!parentsFormTree(*record)) return msg::kFormat;

  try {
    if (skeletons_.size() == skeletons_.capacity()) skeletons_.reserve(skeletons_.size() + 8);
    skeletons_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return msg::kNoMemory;
  }
  const int index = count() - 1;
  // The move above left record empty; the skeleton is now reached through the list.
  TSkeleton& s = *skeletons_.back();
  linkMirrors(s);
  // A later load of the same variant replaces the index remembered here.
  if (variant == TSkeletonVariant::kCat) cat_ = index;
  if (variant == TSkeletonVariant::kDog) dog_ = index;
  if (registrar) registrar->skeletonLoaded(names_.nameOrUnknown(s.name), index, *this);
  return nullptr;
}

// Swaps the first letter of a bone's name, keeping its case, and looks for that name among the
// skeleton's bones. A left bone stores its partner's number, a right bone its partner's number
// plus kMirrorRightOffset. With left bone 4 and right bone 9, bone 4 gets 9 and bone 9 gets 4 plus
// the offset; the pass over bone 9 writes the same two values again.
void TSkeletonList::linkMirrors(TSkeleton& s) {
  for (int b = 0; b < s.boneCount; ++b) {
    const char* name = names_.name(s.bones[b].name);
    if (!name || !name[0]) continue;
    const char first = name[0];
    char partnerFirst;
    bool left;
    switch (first) {
      case 'l':
        partnerFirst = 'r', left = true;
        break;
      case 'L':
        partnerFirst = 'R', left = true;
        break;
      case 'r':
        partnerFirst = 'l', left = false;
        break;
      case 'R':
        partnerFirst = 'L', left = false;
        break;
      default:
        continue;
    }
    std::string partnerName(name);
    partnerName[0] = partnerFirst;
    const int partner = names_.find(partnerName);
    if (partner < 0) continue;
    // The name may have come from another skeleton in the shared table, so finding it does not yet
    // prove that this skeleton has such a bone.
    for (int k = 0; k < s.boneCount; ++k) {
      if (s.bones[k].name != partner) continue;
      if (left) {
        s.bones[b].mirror = k;
        s.bones[k].mirror = b + kMirrorRightOffset;
      } else {
        s.bones[b].mirror = k + kMirrorRightOffset;
        s.bones[k].mirror = b;
      }
    }
  }
}

const TSkeleton* TSkeletonList::skeleton(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return skeletons_[static_cast<size_t>(index)].get();
}

int TSkeletonList::boneCount(int skeletonIndex) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  return s ? s->boneCount : 0;
}

const char* TSkeletonList::skeletonName(int skeletonIndex) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  return s ? names_.name(s->name) : nullptr;
}

int TSkeletonList::skeletonIndex(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < count(); ++i) {
    const char* n = skeletonName(i);
    // Where two text files gave the same name, the lower index wins.
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

const TBoneRecord* TSkeletonList::bone(int skeletonIndex, int boneIndex) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  if (!s || boneIndex < 0 || boneIndex >= s->boneCount) return nullptr;
  return &s->bones[boneIndex];
}

const char* TSkeletonList::boneName(int skeletonIndex, int boneIndex) const {
  const TBoneRecord* b = bone(skeletonIndex, boneIndex);
  return b ? names_.name(b->name) : nullptr;
}

int TSkeletonList::boneIndex(int skeletonIndex, const char* name) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  if (!s || !name) return -1;
  for (int b = 0; b < s->boneCount; ++b) {
    const char* n = names_.name(s->bones[b].name);
    if (n && std::strcmp(n, name) == 0) return b;
  }
  return -1;
}

int TSkeletonList::mirrorBone(int skeletonIndex, int boneIndex) const {
  const TBoneRecord* b = bone(skeletonIndex, boneIndex);
  if (!b || b->mirror < 0) return -1;
  // Takes off the side mark that linkMirrors adds: the offset plus 4 gives bone 4.
  return b->mirror >= kMirrorRightOffset ? b->mirror - kMirrorRightOffset : b->mirror;
}

bool TSkeletonList::restPose(int skeletonIndex, TPose& pose) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  if (!s) return false;
  // The count comes first, because setRotation ignores bones at or above it. Translations past
  // bone 1 are not part of a pose; boneTransform takes them from the skeleton. Morph weights and
  // owner integers are left alone.
  pose.setBoneCount(s->boneCount);
  for (int b = 0; b < s->boneCount; ++b) pose.setRotation(b, s->bones[b].rotation);
  pose.setTranslation(0, s->boneCount > 0 ? s->bones[0].translation : TVector3());
  pose.setTranslation(1, s->boneCount > 1 ? s->bones[1].translation : TVector3());
  return true;
}

// Walks from the bone up to its root, putting each ancestor's turn and shift after what is
// gathered so far, then the extras in order 1, 2, 3. With identity rotations, a bone at (0, 2, 0)
// under a root at (0, 3, 0) ends at (0, 5, 0). An index out of range leaves both results as
// identities.
void TSkeletonList::boneTransform(int boneIndex, int skeletonIndex, const TPose& pose,
                                  bool storePosition, const TMatrix4* extra1,
                                  const TMatrix4* extra2, const TMatrix4* extra3, TMatrix4& matrix,
                                  TMatrix4& rotation) {
  matrix.setIdentity();
  rotation.setIdentity();
  if (skeletonIndex < 0 || skeletonIndex >= count()) return;
  TSkeleton& s = *skeletons_[static_cast<size_t>(skeletonIndex)];
  if (boneIndex < 0 || boneIndex >= s.boneCount) return;

  auto translationOf = [&](int b) -> const TVector3& {
    return b <= 1 ? pose.translation(b) : s.bones[b].translation;
  };
  matrix.setFromQuaternion(pose.rotation(boneIndex));
  // Copied before the translation goes in, so rotation carries the turn alone.
  rotation = matrix;
  const TVector3& t = translationOf(boneIndex);
  matrix.translate(t.x, t.y, t.z);

  // Parents were checked to form a tree at load; the step count is a second guard.
  int steps = 0;
  for (int f = s.bones[boneIndex].parent; f >= 0 && f < s.boneCount && steps < kMaxBones;
       f = s.bones[f].parent, ++steps) {
    TMatrix4 local;
    local.setFromQuaternion(pose.rotation(f));
    // Has to come before local.translate, or the ancestor's shift would enter rotation too.
    rotation.applyAfter(local);
    const TVector3& tf = translationOf(f);
    local.translate(tf.x, tf.y, tf.z);
    matrix.applyAfter(local);
  }
  for (const TMatrix4* extra : {extra1, extra2, extra3}) {
    if (!extra) continue;
    matrix.applyAfter(*extra);
    rotation.applyAfter(extra->rotationOnly());
  }
  // The position lives in the skeleton, not in the pose, so the last storing call wins, whichever
  // pose it used. appendSkeletonBlock writes it out.
  if (storePosition) s.bones[boneIndex].position = {matrix.m[12], matrix.m[13], matrix.m[14]};
}

void TSkeletonList::allBoneTransforms(TBoneMatrixSet& set, int skeletonIndex, const TPose& pose,
                                      bool storePosition, const TMatrix4* extra1,
                                      const TMatrix4* extra2, const TMatrix4* extra3) {
  set.placement.setIdentity();
  set.placementRotation.setIdentity();
  // The extras are folded into one placement, so a bone needs one product for them instead of up
  // to three.
  for (const TMatrix4* extra : {extra1, extra2, extra3}) {
    if (!extra) continue;
    set.placement.applyAfter(*extra);
    set.placementRotation.applyAfter(extra->rotationOnly());
  }
  const int bones = boneCount(skeletonIndex);
  // An unknown skeleton gives 0 bones, yet the placement is still filled in.
  set.boneCount = bones;
  for (int b = 0; b < bones; ++b) {
    boneTransform(b, skeletonIndex, pose, storePosition, &set.placement, nullptr, nullptr,
                  set.bones[b], set.rotations[b]);
  }
  // Scale is taken out of placementRotation alone: with a uniform scale of 2 its X axis goes from
  // length 2 to 1, while the bone rotations made above keep the scale.
  set.placementRotation.normaliseScale();
}

bool TSkeletonList::appendSkeletonBlock(int skeletonIndex, std::vector<uint8_t>& out) const {
  const TSkeleton* s = skeleton(skeletonIndex);
  if (!s) return false;
  // Shifts give the low byte first on any machine: 0x01020304 is stored as 04 03 02 01, and -1 as
  // four FF bytes.
  auto putWord = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto putFloat = [&](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putWord(v);
  };
  putWord(static_cast<uint32_t>(s->boneCount));
  // A bone takes 53 bytes plus its name: one length byte, three words and ten floats. The name
  // number is an index into this list's table, the mirror keeps its side offset, and w leads the
  // rotation, unlike in the text files.
  for (int b = 0; b < s->boneCount; ++b) {
    const TBoneRecord& r = s->bones[b];
    const char* name = names_.nameOrUnknown(r.name);
    // The length is one byte: longer names are cut to 255 bytes.
    const size_t length = std::min<size_t>(std::strlen(name), 255);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), name, name + length);
    putWord(static_cast<uint32_t>(r.name));
    putWord(static_cast<uint32_t>(r.parent));
    putWord(static_cast<uint32_t>(r.mirror));
    for (float f : {r.translation.x, r.translation.y, r.translation.z, r.position.x, r.position.y,
                    r.position.z, r.rotation.w, r.rotation.x, r.rotation.y, r.rotation.z}) {
      putFloat(f);
    }
  }
  return true;
}

bool TSkeletonList::writeSkeletonBlock(int skeletonIndex, FILE* file) const {
  std::vector<uint8_t> block;
  // The block is complete in memory before the file is touched, so an unknown skeleton writes
  // nothing. A short write returns false but may leave part of the block in the file.
  if (!appendSkeletonBlock(skeletonIndex, block)) return false;
  return std::fwrite(block.data(), 1, block.size(), file) == block.size();
}
