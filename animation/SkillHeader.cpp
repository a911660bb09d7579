#include "animation/SkillHeader.h"

#include <algorithm>
#include <cstddef>

#include "animation/BcfReader.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// A missing bone and an index that does not fit both become kUnknownJoint. Without the upper test
// the cast would wrap, and 256 would pass for joint 0.
uint8_t jointOf(const TSkeletonList& skeletons, int skeleton, const char* boneName) {
  const int joint = skeletons.boneIndex(skeleton, boneName);
  return (joint < 0 || joint >= kUnknownJoint) ? kUnknownJoint : static_cast<uint8_t>(joint);
}

// The text container's lines, read as the line tokenizer reads them (a tab is a blank, any
// other character below 32 ends the line, CR LF as one end, a line keeps its first 1023
// characters), without copying them: a line's items are views of the container's bytes.
class TSkillText {
 public:
  explicit TSkillText(std::span<const uint8_t> bytes)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  // The next line with items; false at the end of the text.
  bool next() {
    while (at_ < end_) {
      const uint8_t* const limit =
          at_ + std::min<ptrdiff_t>(end_ - at_, static_cast<ptrdiff_t>(TTokenLine::kMaxLine));
      const uint8_t* p = at_;
      while (p < limit && isBlank(*p)) ++p;
      const bool items = p < limit && !endsLine(*p);
      if (items) {
        const uint8_t* const from = p;
        while (p < limit && inItem(*p)) ++p;
        token_ =
            std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(p - from));
        while (p < limit && isBlank(*p)) ++p;
        several_ = p < limit && !endsLine(*p);
      }
      // The rest of the line, kept or not, up to the character that ends it (CR LF being
      // one end).
      while (p < end_ && !endsLine(*p)) ++p;
      if (p < end_ && *p == '\r' && p + 1 < end_ && p[1] == '\n') ++p;
      at_ = p < end_ ? p + 1 : p;
      if (items) return true;
    }
    return false;
  }
  // The next line, which must hold exactly one item.
  const char* oneItem() {
    if (!next()) return skill_messages::kEof;
    return several_ ? skill_messages::kData : nullptr;
  }
  std::string_view token() const { return token_; }
  int value() const { return textToInt(token_); }
  size_t remaining() const { return static_cast<size_t>(end_ - at_); }

 private:
  static bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }
  // Bytes are compared unsigned, so those from 128 up belong to items. As signed values they would
  // be below a blank and end the line.
  static bool endsLine(uint8_t c) { return c < ' ' && c != '\t'; }
  static bool inItem(uint8_t c) { return c > ' '; }

  const uint8_t* at_;
  const uint8_t* end_;
  std::string_view token_;
  bool several_ = false;
};

// The order in which animated motions' values lie in the CFP file: by their data offsets
// when these are 0, F, 2F, ... in some order (files the game ships may list the motions in
// another order than their data), else motion order.
template <typename T>
void orderByOffsets(std::vector<T>& items, const std::vector<int32_t>& offsets, int frames) {
  if (frames <= 0 || items.size() != offsets.size() || items.size() < 2) return;
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  for (size_t k = 0; k < order.size(); ++k) {
    if (offsets[order[k]] != static_cast<int64_t>(k) * frames) return;
  }
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const size_t i : order) sorted.push_back(items[i]);
  items = std::move(sorted);
}

#define TAVORIN_TRY(expression)                               \
  do {                                                        \
    if (const char* message_ = (expression)) return message_; \
  } while (0)

const char* readText(std::span<const uint8_t> bytes, TSkillTextHeader& header) {
  TSkillText text(bytes);
  if (!text.next() || !text.next()) return skill_messages::kEof;  // comment, version
  if (!text.next()) return skill_messages::kEof;
  if (text.value() != 0) return skill_messages::kSkeleton;
  if (!text.next()) return skill_messages::kEof;
  if (text.value() != 0) return skill_messages::kSuit;
  if (!text.next()) return skill_messages::kEof;
  if (text.value() != 1) return skill_messages::kSkills;

  TAVORIN_TRY(text.oneItem());
  header.skillName = text.token();
  TAVORIN_TRY(text.oneItem());
  header.animationName = text.token();

  for (int i = 0; i < 3; ++i) {  // duration, distance, is-moving
    if (!text.next()) return skill_messages::kEof;
  }
  TAVORIN_TRY(text.oneItem());  // translation count
  TAVORIN_TRY(text.oneItem());  // rotation count
  TAVORIN_TRY(text.oneItem());
  const int motions = text.value();

  // Nine lines of at least one character each per motion.
  if (motions > 0 && static_cast<uint64_t>(motions) * 17 > text.remaining()) {
    return skill_messages::kEof;
  }
  // The frame count is the motions' own: the rotation count is F times the motions with
  // rotations only, which a motion that only translates (ROOT in some skills) leaves short.
  std::vector<int32_t> translationOffsets, rotationOffsets;
  for (int m = 0; m < motions; ++m) {
    TAVORIN_TRY(text.oneItem());
    const std::string_view bone = text.token();
    TAVORIN_TRY(text.oneItem());
    if (m == 0) header.frames = text.value();
    if (text.value() != header.frames) return skill_messages::kLength;
    if (!text.next()) return skill_messages::kEof;  // duration
    TAVORIN_TRY(text.oneItem());
    const bool translated = text.value() == 1;
    TAVORIN_TRY(text.oneItem());
    const bool rotated = text.value() == 1;
    TAVORIN_TRY(text.oneItem());
    if (translated) {
      header.translated.push_back(bone);
      translationOffsets.push_back(text.value());
    }
    TAVORIN_TRY(text.oneItem());
    if (rotated) {
      header.rotated.push_back(bone);
      rotationOffsets.push_back(text.value());
    }
    TAVORIN_TRY(text.oneItem());
    if (text.value() != 0) return skill_messages::kSet;
    // Time props: a count of lists; each a count of events, each event a time and a props
    // list (a count, then a key line and a value line per prop).
    TAVORIN_TRY(text.oneItem());
    const int lists = text.value();
    if (lists > 0 && static_cast<uint64_t>(lists) * 2 > text.remaining() + 1) {
      return skill_messages::kEof;
    }
    for (int l = 0; l < lists; ++l) {
      TAVORIN_TRY(text.oneItem());
      const int events = text.value();
      if (events > 0 && static_cast<uint64_t>(events) * 4 > text.remaining() + 1) {
        return skill_messages::kEof;
      }
      for (int e = 0; e < events; ++e) {
        TAVORIN_TRY(text.oneItem());  // time
        TAVORIN_TRY(text.oneItem());
        const int props = text.value();
        if (props > 0 && static_cast<uint64_t>(props) * 4 > text.remaining() + 1) {
          return skill_messages::kEof;
        }
        for (int p = 0; p < props; ++p) {
          if (!text.next() || !text.next()) return skill_messages::kEof;  // key, value
        }
      }
    }
  }
  orderByOffsets(header.translated, translationOffsets, header.frames);
  orderByOffsets(header.rotated, rotationOffsets, header.frames);
  return nullptr;
}

// The joints of the bones named, in order.
void appendJoints(const std::vector<std::string_view>& bones, const TSkeletonList& skeletons,
                  int skeleton, TJointCache* cache, std::vector<uint8_t>& joints) {
  // A bone the skeleton lacks still adds an entry, kUnknownJoint, so the joints stay in step with
  // the motions.
  joints.reserve(bones.size());
  std::string name;
  for (const std::string_view bone : bones) {
    if (cache) {
      joints.push_back(cache->joint(skeletons, skeleton, bone));
    } else {
      // A view does not end in a zero character, so the name is copied for the lookup; one string
      // serves the whole loop.
      name.assign(bone);
      joints.push_back(jointOf(skeletons, skeleton, name.c_str()));
    }
  }
}

// The folder part of a path, with its last separator.
std::string_view folderOf(std::string_view path) {
  // Either separator counts: "clips/walk.cmx" gives "clips/" and "walk.cmx" gives an empty view.
  // The result points into path.
  size_t end = path.size();
  while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/') --end;
  return path.substr(0, end);
}
}  // namespace

std::string containerFolder(std::string_view path) {
  return std::string(folderOf(path));
}

// The file is named after the animation, not the container: "clips/walk.cmx" with "stroll" gives
// "clips/stroll.cfp".
std::string cfpPathFor(std::string_view containerPath, std::string_view animationName) {
  const std::string_view folder = folderOf(containerPath);
  std::string path;
  path.reserve(folder.size() + animationName.size() + 4);
  path += folder;
  path += animationName;
  path += ".cfp";
  return path;
}

std::string textContainerPath(std::string_view target) {
  if (target.size() > 4 && platform::equalsNoCase(target.substr(target.size() - 4), ".bcf")) {
    target.remove_suffix(4);
  }
  return std::string(target);
}

// No dot is required before the ending. "walk.cmx.bcf" ends in "bcf" and so counts as binary.
bool isTextContainerName(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return (tail[0] == 'c' || tail[0] == 'C') && (tail[1] == 'm' || tail[1] == 'M') &&
         (tail[2] == 'x' || tail[2] == 'X');
}

uint8_t TJointCache::joint(const TSkeletonList& skeletons, int skeleton, std::string_view bone) {
  // Few skeletons are ever loaded; an index beyond them is looked up each time.
  constexpr int kCachedSkeletons = 64;
  // A negative index must not reach the vector below, so it goes straight to the skeleton list.
  if (skeleton < 0 || skeleton >= kCachedSkeletons) {
    return jointOf(skeletons, skeleton, std::string(bone).c_str());
  }
  if (bySkeleton_.size() <= static_cast<size_t>(skeleton)) {
    bySkeleton_.resize(static_cast<size_t>(skeleton) + 1);
  }
  auto& joints = bySkeleton_[static_cast<size_t>(skeleton)];
  // The transparent hash lets the view be searched directly; a string is built on a miss alone.
  const auto found = joints.find(bone);
  if (found != joints.end()) return found->second;
  std::string name(bone);
  const uint8_t joint = jointOf(skeletons, skeleton, name.c_str());
  // Unknown bones are remembered too, so a bone added to a skeleton later stays unknown until
  // clear is called.
  joints.emplace(std::move(name), joint);
  return joint;
}

void readSkillTextHeader(std::span<const uint8_t> bytes, TSkillTextHeader& header) {
  // readText sets just the fields it reaches, so values from an earlier read must be cleared
  // first.
  header = TSkillTextHeader{};
  header.message = readText(bytes, header);
}

const char* resolveSkillTextHeader(const std::string& path, const TSkillTextHeader& text,
                                   const TSkeletonList& skeletons, int skeleton,
                                   TSkillHeader& header, const TSkeletonChooser& choose,
                                   TJointCache* joints) {
  header = TSkillHeader{};
  header.skillName = text.skillName;
  // An empty animation name means the read stopped early. The chooser is then not asked,
  // header.skeleton stays -1 even if the caller gave one, and both bone lists are empty.
  if (!text.animationName.empty()) {
    header.animationName = text.animationName;
    header.cfpPath = cfpPathFor(path, header.animationName);
    if (skeleton < 0 && choose) skeleton = choose(header);
    header.skeleton = skeleton;
  }
  header.frames = text.frames;
  appendJoints(text.translated, skeletons, skeleton, joints, header.translated);
  appendJoints(text.rotated, skeletons, skeleton, joints, header.rotated);
  // The joints are filled in even when the read failed, so the caller must check this message
  // before relying on them.
  return text.message;
}

const char* readSkillHeaderText(const std::string& path, std::span<const uint8_t> bytes,
                                const TSkeletonList& skeletons, int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose) {
  TSkillTextHeader text;
  readSkillTextHeader(bytes, text);
  return resolveSkillTextHeader(path, text, skeletons, skeleton, header, choose);
}

const char* readSkillHeaderText(const std::string& path, const TSkeletonList& skeletons,
                                int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, kSkillTextFileBound, bytes, skill_messages::kOpen, skill_messages::kData)) {
    header = TSkillHeader{};
    return message;
  }
  return readSkillHeaderText(path, bytes, skeletons, skeleton, header, choose);
}

const char* readSkillHeaderBinary(const std::string& path, std::span<const uint8_t> bytes,
                                  int skillIndex, const TSkeletonList& skeletons, int skeleton,
                                  TSkillHeader& header, const TSkeletonChooser& choose) {
  header = TSkillHeader{};
  TBcfReader reader;
  if (!reader.readSkill(bytes, skillIndex)) {
    header.error = reader.errorText();
    return header.error.c_str();
  }
  const char* skillName = reader.skillName();
  // No skill at that position: the reader ran off the end of the container looking for it.
  if (!skillName) return bcf_messages::kRunOff;
  header.skillName = skillName ? skillName : "";
  header.animationName = reader.animationName();
  header.frames = reader.frameCount();
  header.cfpPath = cfpPathFor(path, header.animationName);
  if (skeleton < 0 && choose) skeleton = choose(header);
  header.skeleton = skeleton;
  std::vector<int32_t> translationOffsets, rotationOffsets;
  for (int m = 0; m < reader.motionCount(); ++m) {
    const uint8_t joint = jointOf(skeletons, skeleton, reader.motionBoneName(m));
    if (reader.motionTranslated(m)) {
      header.translated.push_back(joint);
      translationOffsets.push_back(reader.motionTranslationOffset(m));
    }
    if (reader.motionRotated(m)) {
      header.rotated.push_back(joint);
      rotationOffsets.push_back(reader.motionRotationOffset(m));
    }
  }
  orderByOffsets(header.translated, translationOffsets, header.frames);
  orderByOffsets(header.rotated, rotationOffsets, header.frames);
  return nullptr;
}
const char* readSkillHeaderBinary(const std::string& path, int skillIndex,
                                  const TSkeletonList& skeletons, int skeleton,
                                  TSkillHeader& header, const TSkeletonChooser& choose) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, TBcfReader::kFileBound, bytes, bcf_messages::kOpen, bcf_messages::kNotAllRead)) {
    header = TSkillHeader{};
    return message;
  }
  return readSkillHeaderBinary(path, bytes, skillIndex, skeletons, skeleton, header, choose);
}
