// BVH motion capture files: the joint hierarchy with its offsets and channels, and the
// motion, one line of channel values per frame.
//
// A joint's transform is T(offset + position channels) R1 R2 R3, where R1..R3 are the turns
// of its rotation channels in the order the file lists them (degrees, turning points the
// textbook way, right-handed). Rotations of all joints at zero are the file's rest pose.
//
// The reader takes LF or CRLF text and bounds every count by what the bytes can hold: at most
// kMaxJoints joints nested at most kMaxDepth deep, six channels per joint, and as many frames
// as there are numbers left for them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/Math.h"

// Channel kinds, as the file names them.
enum TBvhChannel : uint8_t {
  kBvhXposition,
  kBvhYposition,
  kBvhZposition,
  kBvhXrotation,
  kBvhYrotation,
  kBvhZrotation
};

struct TBvhJoint {
  std::string name;
  int parent = -1;
  TVector3 offset;
  std::vector<TBvhChannel> channels;
  int firstChannel = 0;  // index of its first value in a frame's line
  bool hasEnd = false;   // an "End Site" follows
  TVector3 endOffset;
};

struct TBvhMotion {
  static constexpr int kMaxJoints = 1024;
  static constexpr int kMaxDepth = 256;

  std::vector<TBvhJoint> joints;  // parents before their children
  int channelCount = 0;
  int frames = 0;
  float frameTime = 1.0f / 30;
  std::vector<float> values;  // frames x channelCount

  const float* frame(int f) const { return values.data() + static_cast<size_t>(f) * channelCount; }
  int jointIndex(const std::string& name) const;
  // The joint's local transform in frame f (or the rest pose for f < 0): its rotation as a
  // matrix turning points, and its translation.
  void localTransform(int joint, int f, TMatrix4& rotation, TVector3& translation) const;
};

namespace bvh_messages {
inline constexpr const char* kFormat = "BVH file format error";
inline constexpr const char* kTooMany = "BVH file has too many joints";
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kTooLong = "The BVH motion is too long";
}  // namespace bvh_messages

// The most a BVH file is read. A full-body capture of some thirty joints takes about 900
// characters a frame: 128 MB is an hour of it at 30 frames a second (the longest motion
// imported) or twenty minutes at 120, and a game animation lasts seconds. A larger file is
// "too long", refused without being read.
inline constexpr uint64_t kBvhFileBound = uint64_t{128} << 20;

// nullptr on success, else the message; out is left empty on failure.
const char* readBvh(std::span<const uint8_t> bytes, TBvhMotion& out);
const char* readBvhFile(const std::string& path, TBvhMotion& out);
// The file's text, channels in the motion's own order; reals printed with six decimals.
std::string bvhText(const TBvhMotion& motion);

// The textbook rotation matrix of turning by degrees about one axis (0 x, 1 y, 2 z).
TMatrix4 bvhAxisTurn(int axis, float degrees);
// Angles (degrees) a, b, c with R = Rz(a) Rx(b) Ry(c).
TVector3 bvhZxyAngles(const TMatrix4& rotation);
