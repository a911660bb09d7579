// Loading skills from skill containers and saving animations back as skills.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "platform/SaveRecovery.h"

namespace {

// Declared apart from its definition so that the attribute can let the compiler check the
// arguments against the format.
void appendText(std::string& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void appendText(std::string& out, const char* format, ...) {
  char buffer[1200];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so it is limited to what the buffer
  // holds. Longer text is cut at 1199 characters, and an error adds nothing.
  if (n > 0)
    out.append(buffer,
               static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// Builds the binary container in memory, low byte first whatever the machine's own byte order: 258
// becomes 2, 1, 0, 0.
class TBinaryOut {
 public:
  void i32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  void f32(float v) {
    uint32_t u;
    // Copies the bits of the float; a cast would convert its value to an integer.
    std::memcpy(&u, &v, 4);
    i32(static_cast<int32_t>(u));
  }
  void str(const std::string& s) {
    // Lengths up to 254 take one byte. The byte 255 announces a four-byte length, so a string of
    // exactly 255 characters needs the long form too.
    if (s.size() < 255) {
      bytes.push_back(static_cast<uint8_t>(s.size()));
    } else {
      bytes.push_back(255);
      i32(static_cast<int32_t>(s.size()));
    }
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> bytes;
};

// The span of the frames at 30 a second, in whole milliseconds, as the game's own skills
// carry it: (F - 1) x 1000 / 30 (116 frames: 3833 ms). A single frame spans nothing: 0.
int64_t skillDuration(int64_t frames) {
  return frames > 1 ? (frames - 1) * 1000 / 30 : 0;
}

bool fitsInt32(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}

// The file name of a path without its folder and extension, at most 99 characters.
std::string skillNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a/b.c.txt" becomes "b.c".
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 99) name.resize(99);
  return name;
}

}  // namespace

const char* TAnimation::finishSkillLoad(int count, const TSkeletonList& skeletons, int skeleton,
                                        const std::string& cfpFile, bool headerOnly) {
  // Checked before the multiplication below. A refused count leaves an empty static animation, not
  // a CFP one without frames.
  if (count < 0 || count > kMaxFrames) {
    kind = kStaticPose;
    reset(0);
    return animation_messages::kCfpLength;
  }
  length = count * kFrameMs;
  // The length is known by now, but the frames are not decoded.
  if (headerOnly) return nullptr;
  return decodeCfp(cfpFile, skeletons, skeleton, nullptr);
}

const char* TAnimation::loadSkillText(const std::string& containerPath,
                                      const TSkeletonList& skeletons, int skeleton, bool headerOnly,
                                      const TAnimationSkeletonClassifier& classify) {
  // A save of the skill's files that was stopped part way is finished or undone first.
  platform::finishInterruptedSaves(containerPath);
  std::vector<uint8_t> bytes;
  if (const char* message =
          platform::readFileOrMessage(containerPath, kSkillTextFileBound, bytes,
                                      skill_messages::kOpen, skill_messages::kData)) {
    return message;
  }
  kind = kCfp;
  reset(0);
  name = containerPath.substr(0, kMaxName);
  channels.clear();

  const TSkeletonChooser choose = [&](const TSkillHeader& header) {
    if (headerOnly) name = header.animationName;
    return classify ? classify(name) : -1;
  };
  TSkillHeader header;
  if (const char* message =
          readSkillHeaderText(containerPath, bytes, skeletons, skeleton, header, choose)) {
    resetToRestFrame(skeletons, header.skeleton >= 0 ? header.skeleton : skeleton,
                     headerOnly ? 0 : 1);
    return message;
  }
  if (headerOnly) name = header.animationName;
  for (uint8_t joint : header.translated) channels.addTranslated(joint);
  for (uint8_t joint : header.rotated) channels.addRotated(joint);
  return finishSkillLoad(header.frames, skeletons, header.skeleton, header.cfpPath, headerOnly);
}

const char* TAnimation::loadSkillBinary(const std::string& containerPath, int skillIndex,
                                        const TSkeletonList& skeletons, int skeleton,
                                        bool headerOnly,
                                        const TAnimationSkeletonClassifier& classify) {
  platform::finishInterruptedSaves(containerPath);
  kind = kCfp;
  reset(0);
  const TSkeletonChooser choose = [&](const TSkillHeader& header) {
    if (headerOnly) name = header.animationName;
    return classify ? classify(name) : -1;
  };
  TSkillHeader header;
  if (const char* message =
          readSkillHeaderBinary(containerPath, skillIndex, skeletons, skeleton, header, choose)) {
    message_ = message;
    return message_.c_str();
  }
  if (headerOnly) name = header.animationName;
  channels.clear();
  for (uint8_t joint : header.translated) channels.addTranslated(joint);
  for (uint8_t joint : header.rotated) channels.addRotated(joint);
  return finishSkillLoad(header.frames, skeletons, header.skeleton, header.cfpPath, headerOnly);
}

const char* TAnimation::saveCfp(const TSkeletonList&, int) {
  return encodeCfp(cfpPath) ? nullptr : animation_messages::kWrite;
}

const char* TAnimation::saveCfp(const TSkeletonList& skeletons, int skeleton,
                                const std::string& givenPath) {
  // The text container's path: a binary container's name ("wave.cmx.bcf") names the pair by
  // the binary one, which is the text path and ".bcf".
  const std::string containerPath = textContainerPath(givenPath);
  // A container path that is no file to replace (a folder, a device, a FIFO) writes nothing.
  std::string resolved;
  if (!platform::saveTargetOf(containerPath, resolved)) return animation_messages::kWrite;
  const int joints = skeletons.boneCount(skeleton);
  channels.clear();
  channels.addTranslated(0);
  channels.addTranslated(1);
  for (int j = 0; j < joints; ++j) channels.addRotated(static_cast<uint8_t>(j));

  const std::string skill = skillNameOf(containerPath);
  const int64_t frames = kind == kStaticPose ? 1 : length / kFrameMs;
  const int64_t duration = skillDuration(frames);
  // The counts are 32-bit ints; a skill too long for them is not written.
  if (!fitsInt32(duration) || !fitsInt32(2 * frames) || !fitsInt32(joints * frames)) {
    return animation_messages::kWrite;
  }
  const int F = static_cast<int>(frames);
  const int D = static_cast<int>(duration);
  cfpPath = containerFolder(containerPath) + "xskill-" + skill + ".cfp";

  std::string out = "// Generated by Tavorin, V8.0\nversion 300\n0\n0\n1\n";
  appendText(out, "%s\nxskill-%s\n", skill.c_str(), skill.c_str());
  appendText(out, "%d\n0\n0\n%d\n%d\n%d\n", D, 2 * F, joints * F, joints);
  TBinaryOut bcf;
  bcf.i32(0);
  bcf.i32(0);
  bcf.i32(1);
  bcf.str(skill);
  bcf.str("xskill-" + skill);
  // Durations and the distance are floats in the binary container, as the game reads them.
  bcf.f32(static_cast<float>(D));
  bcf.f32(0.0f);
  for (int v : {0, 2 * F, joints * F, joints}) bcf.i32(v);
  for (int j = 0; j < joints; ++j) {
    const char* boneName = skeletons.boneName(skeleton, j);
    const std::string bone = boneName ? boneName : "unknown";
    const int offset = j * F;
    const int translated = j < 2 ? 1 : 0;
    const int translationOffset = j < 2 ? offset : -1;
    appendText(out, "%s\n%d\n%d\n", bone.c_str(), F, D);
    appendText(out, "%d\n1\n%d\n", translated, translationOffset);
    appendText(out, "%d\n0\n0\n", offset);
    bcf.str(bone);
    bcf.i32(F);
    bcf.f32(static_cast<float>(D));
    for (int v : {translated, 1, translationOffset, offset, 0, 0}) bcf.i32(v);
  }
  // One save of the three files: the frames first, then the containers that refer to them, so
  // that either all three are new or all are as they were.
  std::vector<uint8_t> frameData;
  encodeCfp(frameData);
  platform::TMultiFileSave files;
  files.add(cfpPath, frameData.data(), frameData.size());
  files.add(containerPath + ".bcf", bcf.bytes.data(), bcf.bytes.size());
  FILE* text = files.add(containerPath, false);
  if (!text || std::fwrite(out.data(), 1, out.size(), text) != out.size() || !files.commit()) {
    return animation_messages::kWrite;
  }
  unchanged = true;
  return nullptr;
}
