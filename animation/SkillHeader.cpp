#include "animation/SkillHeader.h"

#include "animation/BcfReader.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"

namespace {

uint8_t jointOf(const TSkeletonList& skeletons, int skeleton, const char* boneName) {
  const int joint = skeletons.boneIndex(skeleton, boneName);
  return (joint < 0 || joint >= kUnknownJoint) ? kUnknownJoint : static_cast<uint8_t>(joint);
}

// Reads the text container's lines through one tokenizer.
class TSkillText {
 public:
  explicit TSkillText(std::span<const uint8_t> bytes) : text_(bytes) {}

  // The next line with items; false at the end of the text.
  bool next() { return tokens_.readNonEmptyLine(text_, ' ') > 0; }
  // The next line, which must hold exactly one item.
  const char* oneItem() {
    if (!next()) return skill_messages::kEof;
    return tokens_.tokenCount() == 1 ? nullptr : skill_messages::kData;
  }
  const char* token() const { return tokens_.token(0); }
  int value() const { return tokens_.tokenInt(0); }
  size_t remaining() const { return text_.remaining(); }

 private:
  TByteCursor text_;
  TTokenLine tokens_;
};

#define TAVORIN_TRY(expression)                               \
  do {                                                        \
    if (const char* message_ = (expression)) return message_; \
  } while (0)

const char* readTextHeader(const std::string& path, std::span<const uint8_t> bytes,
                           const TSkeletonList& skeletons, int skeleton, TSkillHeader& header,
                           const TSkeletonChooser& choose) {
  header = TSkillHeader{};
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
  header.cfpPath = cfpPathFor(path, header.animationName);
  if (skeleton < 0 && choose) skeleton = choose(header);
  header.skeleton = skeleton;

  for (int i = 0; i < 3; ++i) {  // duration, distance, is-moving
    if (!text.next()) return skill_messages::kEof;
  }
  TAVORIN_TRY(text.oneItem());  // translation count
  TAVORIN_TRY(text.oneItem());
  const int rotations = text.value();
  TAVORIN_TRY(text.oneItem());
  const int motions = text.value();
  header.frames = motions > 0 ? rotations / motions : 0;

  // Nine lines of at least one character each per motion.
  if (motions > 0 && static_cast<uint64_t>(motions) * 17 > text.remaining()) {
    return skill_messages::kEof;
  }
  for (int m = 0; m < motions; ++m) {
    TAVORIN_TRY(text.oneItem());
    const uint8_t joint = jointOf(skeletons, skeleton, text.token());
    TAVORIN_TRY(text.oneItem());
    if (text.value() != header.frames) return skill_messages::kLength;
    if (!text.next()) return skill_messages::kEof;  // duration
    TAVORIN_TRY(text.oneItem());
    if (text.value() == 1) header.translated.push_back(joint);
    TAVORIN_TRY(text.oneItem());
    if (text.value() == 1) header.rotated.push_back(joint);
    TAVORIN_TRY(text.oneItem());  // translation offset
    TAVORIN_TRY(text.oneItem());  // rotation offset
    TAVORIN_TRY(text.oneItem());
    if (text.value() != 0) return skill_messages::kSet;
    TAVORIN_TRY(text.oneItem());
    if (text.value() == 1) {
      TAVORIN_TRY(text.oneItem());
      const int props = text.value();
      if (props > 0 && static_cast<uint64_t>(props) * 4 > text.remaining()) {
        return skill_messages::kEof;
      }
      const int64_t items = props > 0 ? static_cast<int64_t>(props) * 4 : 0;
      for (int64_t p = 0; p < items; ++p) TAVORIN_TRY(text.oneItem());
    }
  }
  return nullptr;
}

}  // namespace

std::string containerFolder(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string cfpPathFor(std::string_view containerPath, std::string_view animationName) {
  std::string path = containerFolder(containerPath);
  path += animationName;
  path += ".cfp";
  return path;
}

bool isTextContainerName(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return (tail[0] == 'c' || tail[0] == 'C') && (tail[1] == 'm' || tail[1] == 'M') &&
         (tail[2] == 'x' || tail[2] == 'X');
}

const char* readSkillHeaderText(const std::string& path, std::span<const uint8_t> bytes,
                                const TSkeletonList& skeletons, int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose) {
  return readTextHeader(path, bytes, skeletons, skeleton, header, choose);
}

const char* readSkillHeaderText(const std::string& path, const TSkeletonList& skeletons,
                                int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, platform::kTextFileBound, bytes, skill_messages::kOpen, skill_messages::kData)) {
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
  for (int m = 0; m < reader.motionCount(); ++m) {
    const uint8_t joint = jointOf(skeletons, skeleton, reader.motionBoneName(m));
    if (reader.motionTranslated(m)) header.translated.push_back(joint);
    if (reader.motionRotated(m)) header.rotated.push_back(joint);
  }
  return nullptr;
}

const char* readSkillHeaderBinary(const std::string& path, int skillIndex,
                                  const TSkeletonList& skeletons, int skeleton,
                                  TSkillHeader& header, const TSkeletonChooser& choose) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, platform::kGameFileBound, bytes, bcf_messages::kOpen, bcf_messages::kNotAllRead)) {
    header = TSkillHeader{};
    return message;
  }
  return readSkillHeaderBinary(path, bytes, skillIndex, skeletons, skeleton, header, choose);
}
