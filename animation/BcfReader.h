// The binary skill container (".cmx.bcf"): skeletons, suits and skills in one file.
//
// Layout (little-endian, no padding): the skeleton count and skeleton records, the suit
// count and suit records, the skill count and skill records, then the end of the file. A
// string is a length byte (255: a 32-bit length follows) and that many bytes; a string
// longer than its buffer less one is cut, its remaining bytes still consumed.
//
// Every read parses the whole file, whatever it records, so that a container with bytes
// after its last skill is always refused. Each mode records something else:
//   read skeleton  the last skeleton record's name, bone count and bones
//   list skills    every skill's name, and its first motion's frame count
//   read skill     the selected skill only: its skill and animation names, one entry per
//                  motion (two flag characters for translation and rotation, then the bone
//                  name, with its data offsets) and the first motion's frame count
// A props flag (bones, suits, motions) counts the props lists that follow, and a motion's
// keyed props flag its keyed lists: the game's files hold motions with two lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/Math.h"
#include "model/NameTable.h"

class TByteCursor;

class TBcfReader {
 public:
  // The most a binary container is read. The game's hold a few hundred skills of a few
  // kilobytes each (their frames are in the CFP files), their skeletons and suits: under
  // 4 MB. 64 MB is far past any of them; a larger file is "Not all file read", refused
  // without being read.
  static constexpr uint64_t kFileBound = uint64_t{64} << 20;
  static constexpr int kMaxBones = 64;
  static constexpr size_t kStringBuffer = 100;
  static constexpr size_t kMotionBoneBuffer = 98;

  enum class TMode { kIdle, kReadSkeleton, kListSkills, kReadSelectedSkill, kSkipToSelectedSkill };

  struct TBone {
    int name = -1;    // index into the names list
    int parent = -1;  // index into the names list
    TVector3 translation;
    TQuaternion rotation;  // the file's x, y, z, w kept as w, x, y, z
  };

  // Each read opens a native path, or takes the container's bytes; true on success, else
  // errorText() tells why.
  bool readSkeleton(const std::string& path);
  bool readSkeleton(std::span<const uint8_t> bytes);
  bool listSkills(const std::string& path);
  bool listSkills(std::span<const uint8_t> bytes);
  // Records the skill at the 0-based position index; the others are parsed and skipped.
  bool readSkill(const std::string& path, int index);
  bool readSkill(std::span<const uint8_t> bytes, int index);

  const char* errorText() const { return error_.c_str(); }
  // The same as one of the fixed messages below (static storage), or nullptr after a
  // success or for the frame count message, which is made up at run time.
  const char* fixedErrorText() const { return fixedError_; }

  // After readSkeleton: -1 when the container held no skeleton.
  int boneCount() const { return boneCount_; }
  // nullptr when no skeleton was read.
  const char* skeletonName() const { return names_.name(skeletonName_); }
  // nullptr outside 0..63.
  const TBone* bone(int index) const;

  // After listSkills: names(i) for i below names().count().
  const TNameTable& names() const { return names_; }
  const TNameTable& frames() const { return frames_; }

  // After readSkill.
  const char* skillName() const { return names_.name(0); }
  const char* animationName() const;
  int motionCount() const;
  const char* motionBoneName(int motion) const;
  bool motionTranslated(int motion) const;
  bool motionRotated(int motion) const;
  // Where the motion's translations and rotations start among the skill's values of each
  // component in the CFP file (-1 outside the motions).
  int motionTranslationOffset(int motion) const;
  int motionRotationOffset(int motion) const;
  int frameCount() const;

 private:
  bool read(std::span<const uint8_t> bytes, TMode mode, int selected);
  bool readPath(const std::string& path, TMode mode, int selected);
  bool parse(TByteCursor& in);
  bool readSkeletonRecord(TByteCursor& in);
  bool readSuitRecord(TByteCursor& in);
  bool readSkillRecord(TByteCursor& in);
  bool readMotionRecord(TByteCursor& in, bool& firstMotion, int& firstFrames);
  void reset();

  TMode mode_ = TMode::kIdle;
  int selected_ = -1;
  void setError(const char* fixed);
  std::string error_;
  const char* fixedError_ = nullptr;
  TNameTable names_;
  TNameTable frames_;
  // The selected skill's motions' translation and rotation offsets.
  std::vector<std::pair<int32_t, int32_t>> offsets_;
  int boneCount_ = -1;
  int skeletonName_ = -1;
  TBone bones_[kMaxBones];
};

namespace bcf_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kRunOff = "Run off end of file";
inline constexpr const char* kTooManyBones = "Too many bones";
inline constexpr const char* kFramesDiffer = "Unexpected number of frames (%d not %d)";
inline constexpr const char* kNotAllRead = "Not all file read";
}  // namespace bcf_messages
