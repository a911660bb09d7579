/*
 * Reads BVH motion text into a TBvhMotion, writes one back as text, and turns channel values into
 * transforms. readBvh takes words from a TWords cursor, lets readJoint build the joint tree by
 * recursion, then reads the frame values as one flat run. Joints are stored parent before child,
 * and firstChannel places each joint's values within a frame; writeJoint and localTransform depend
 * on both. The read functions return nullptr on success and a fixed message otherwise.
 */
#include "animation/Bvh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/ByteCursor.h"
#include "model/TextFormat.h"
#include "platform/FileIO.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Blank-separated words of the text, read through one cursor.
class TWords {
 public:
  explicit TWords(std::span<const uint8_t> bytes) : cursor_(bytes) {}

  // The next word, empty at the end of the text.
  std::string_view next() {
    const uint8_t* data = cursor_.data();
    size_t at = cursor_.position();
    while (at < cursor_.size() && isBlank(data[at])) ++at;
    const size_t start = at;
    while (at < cursor_.size() && !isBlank(data[at])) ++at;
    cursor_.seek(at);
    // The word is a view into the caller's bytes, not a copy, so those must outlive it; readJoint
    // copies the names it keeps.
    return {reinterpret_cast<const char*>(data) + start, at - start};
  }
  bool expect(std::string_view word) { return next() == word; }
  // The whole word must be a finite number: "1.5x" is refused because from_chars stops early, and
  // "nan" and "inf" by the isfinite test. from_chars does not accept a leading plus sign, so it is
  // stepped over.
  bool number(float& value) {
    const std::string_view word = next();
    if (word.empty()) return false;
    const char* first = word.data();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(value);
  }
  bool integer(long long& value) {
    const std::string_view word = next();
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return !word.empty() && error == std::errc() && end == word.data() + word.size();
  }
  size_t remaining() const { return cursor_.remaining(); }

 private:
  static bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  TByteCursor cursor_;
};

// The position in the table becomes the enum value, so the table's order must match TBvhChannel,
// as must the same table in writeJoint. Matching is exact, including case.
bool channelOf(std::string_view word, TBvhChannel& out) {
  static const char* const kNames[6] = {"Xposition", "Yposition", "Zposition",
                                        "Xrotation", "Yrotation", "Zrotation"};
  for (int i = 0; i < 6; ++i) {
    if (word == kNames[i]) {
      out = static_cast<TBvhChannel>(i);
      return true;
    }
  }
  return false;
}

// Reads "{ OFFSET x y z [CHANNELS n ...] (JOINT name {...} | End Site {...})* }" of a joint
// whose name has been read.
const char* readJoint(TWords& words, TBvhMotion& motion, int parent, int depth,
                      std::string_view name) {
  // The root is at depth 0. This bounds the recursion, which the nesting in the text would
  // otherwise decide.
  if (depth > TBvhMotion::kMaxDepth) return bvh_messages::kFormat;
  if (static_cast<int>(motion.joints.size()) >= TBvhMotion::kMaxJoints) {
    return bvh_messages::kTooMany;
  }
  // The joint is kept by index because reading a child grows the vector and can move its elements.
  // References to it are therefore taken in short scopes and fetched again after the children.
  const int self = static_cast<int>(motion.joints.size());
  motion.joints.emplace_back();
  {
    TBvhJoint& joint = motion.joints.back();
    joint.name = std::string(name);
    joint.parent = parent;
    if (joint.name.empty() || !words.expect("{") || !words.expect("OFFSET") ||
        !words.number(joint.offset.x) || !words.number(joint.offset.y) ||
        !words.number(joint.offset.z)) {
      return bvh_messages::kFormat;
    }
  }
  std::string_view word = words.next();
  if (word == "CHANNELS") {
    long long count = 0;
    if (!words.integer(count) || count < 0 || count > 6) return bvh_messages::kFormat;
    TBvhJoint& joint = motion.joints[static_cast<size_t>(self)];
    // A running total over the joints in file order: a root with 6 channels starts at 0, the next
    // joint with 3 at 6, the one after at 9. localTransform adds this to the start of a frame.
    joint.firstChannel = motion.channelCount;
    for (long long k = 0; k < count; ++k) {
      TBvhChannel channel;
      if (!channelOf(words.next(), channel)) return bvh_messages::kFormat;
      joint.channels.push_back(channel);
    }
    motion.channelCount += static_cast<int>(count);
    word = words.next();
  } else {
    // CHANNELS may be left out. The word already read is then the first one for the loop below, so
    // it must not be fetched again.
    motion.joints[static_cast<size_t>(self)].firstChannel = motion.channelCount;
  }
  // At the end of the text next() gives an empty word, which falls to the last branch, so a
  // missing brace ends in kFormat and not in an endless loop.
  for (;; word = words.next()) {
    if (word == "}") return nullptr;
    if (word == "JOINT") {
      const std::string_view child = words.next();
      if (const char* message = readJoint(words, motion, self, depth + 1, child)) return message;
    } else if (word == "End") {
      // A second End Site in the same joint overwrites the first offset.
      TBvhJoint& joint = motion.joints[static_cast<size_t>(self)];
      if (!words.expect("Site") || !words.expect("{") || !words.expect("OFFSET") ||
          !words.number(joint.endOffset.x) || !words.number(joint.endOffset.y) ||
          !words.number(joint.endOffset.z) || !words.expect("}")) {
        return bvh_messages::kFormat;
      }
      joint.hasEnd = true;
    } else {
      return bvh_messages::kFormat;
    }
  }
}

// Writes a joint and, by recursion, its children, indented two spaces per level. The frame values
// are written in stored order, so the joints must be stored depth first, as readJoint leaves them,
// for the columns to match the CHANNELS lines.
void writeJoint(const TBvhMotion& motion, int j, int depth, std::string& out) {
  static const char* const kNames[6] = {"Xposition", "Yposition", "Zposition",
                                        "Xrotation", "Yrotation", "Zrotation"};
  const TBvhJoint& joint = motion.joints[static_cast<size_t>(j)];
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + (joint.parent < 0 ? "ROOT " : "JOINT ") + joint.name + "\n" + indent + "{\n";
  appendf(out, "%s  OFFSET %.6f %.6f %.6f\n", indent.c_str(), joint.offset.x, joint.offset.y,
          joint.offset.z);
  if (!joint.channels.empty()) {
    appendf(out, "%s  CHANNELS %d", indent.c_str(), static_cast<int>(joint.channels.size()));
    for (TBvhChannel c : joint.channels) out += std::string(" ") + kNames[c];
    out += "\n";
  }
  // Looks only at later joints, so a child stored before its parent would be left out.
  for (int k = j + 1; k < static_cast<int>(motion.joints.size()); ++k) {
    if (motion.joints[static_cast<size_t>(k)].parent == j) writeJoint(motion, k, depth + 1, out);
  }
  if (joint.hasEnd) {
    out += indent + "  End Site\n" + indent + "  {\n";
    appendf(out, "%s    OFFSET %.6f %.6f %.6f\n", indent.c_str(), joint.endOffset.x,
            joint.endOffset.y, joint.endOffset.z);
    out += indent + "  }\n";
  }
  out += indent + "}\n";
}

}  // namespace

// With duplicate names the first joint wins; -1 when there is none.
int TBvhMotion::jointIndex(const std::string& name) const {
  for (size_t j = 0; j < joints.size(); ++j) {
    if (joints[j].name == name) return static_cast<int>(j);
  }
  return -1;
}

// Builds a turn about X (0), Y (1) or, for any other value, Z. Entries are stored by column, so
// m[4] is row 0, column 1. For Z and 90 degrees, m[1] is 1 and m[4] is -1, which takes the x axis
// to the y axis.
TMatrix4 bvhAxisTurn(int axis, float degrees) {
  const float a = degrees * kPi / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  TMatrix4 m;
  if (axis == 0) {
    m.m[5] = c, m.m[9] = -s, m.m[6] = s, m.m[10] = c;
  } else if (axis == 1) {
    m.m[0] = c, m.m[8] = s, m.m[2] = -s, m.m[10] = c;
  } else {
    m.m[0] = c, m.m[4] = -s, m.m[1] = s, m.m[5] = c;
  }
  return m;
}

// Splits r, taken as Z(a) X(b) Y(c), into degrees and returns them in that order: the Z angle is
// in x, the X angle in y and the Y angle in z. In this product R(2, 1) is sin b, while the other
// two angles come from pairs of entries that share the factor cos b.
TVector3 bvhZxyAngles(const TMatrix4& r) {
  auto R = [&](int row, int column) { return r.m[4 * column + row]; };
  const float toDegrees = 180.0f / kPi;
  // Rounding can push the entry just past 1, where asin would give NaN.
  const float sb = std::fmax(-1.0f, std::fmin(1.0f, R(2, 1)));
  const float b = std::asin(sb);
  float a, c;
  // Beyond about 89.74 degrees of X the factor cos b is too small to divide out, and the Z and Y
  // turns act about nearly the same axis. Y is then set to 0 and Z takes the whole turn: Z 30, X
  // 90, Y 20 comes back as 50, 90, 0.
  if (std::fabs(sb) < 0.99999f) {
    a = std::atan2(-R(0, 1), R(1, 1));
    c = std::atan2(-R(2, 0), R(2, 2));
  } else {
    a = std::atan2(R(1, 0), R(0, 0));
    c = 0;
  }
  return {a * toDegrees, b * toDegrees, c * toDegrees};
}

void TBvhMotion::localTransform(int joint, int f, TMatrix4& rotation, TVector3& translation) const {
  const TBvhJoint& j = joints[static_cast<size_t>(joint)];
  rotation.setIdentity();
  translation = j.offset;
  // Outside the frames the joint keeps its rest pose: no rotation, and the offset as translation.
  // The joint index is not checked.
  if (f < 0 || f >= frames) return;
  const float* values = frame(f) + j.firstChannel;
  // R = R1 R2 R3: the last listed turn acts on points first.
  for (size_t k = j.channels.size(); k-- > 0;) {
    const float v = values[k];
    switch (j.channels[k]) {
      case kBvhXposition:
        translation.x += v;
        break;
      case kBvhYposition:
        translation.y += v;
        break;
      case kBvhZposition:
        translation.z += v;
        break;
      default:
        rotation.applyAfter(bvhAxisTurn(j.channels[k] - kBvhXrotation, v));
    }
  }
}

// Clears out first and fills it only at the end, so after a failure the caller holds an empty
// motion and not half of one.
const char* readBvh(std::span<const uint8_t> bytes, TBvhMotion& out) {
  out = TBvhMotion();
  TWords words(bytes);
  TBvhMotion motion;
  if (!words.expect("HIERARCHY") || !words.expect("ROOT")) return bvh_messages::kFormat;
  const std::string_view root = words.next();
  if (const char* message = readJoint(words, motion, -1, 0, root)) return message;
  long long frames = 0;
  float frameTime = 0;
  if (!words.expect("MOTION") || !words.expect("Frames:") || !words.integer(frames) ||
      !words.expect("Frame") || !words.expect("Time:") || !words.number(frameTime) || frames < 0 ||
      !(frameTime > 0) || frameTime > 3600) {
    return bvh_messages::kFormat;
  }
  // Each value takes at least two bytes (a digit and a separator), the last one.
  const uint64_t numbers =
      static_cast<uint64_t>(frames) * static_cast<uint64_t>(motion.channelCount);
  // Tested before the values are allocated, so that the frame count is measured against the text
  // left. For 2 frames of 3 channels, 6 numbers need at least 11 bytes, as in "1 2 3 4 5 6".
  if (numbers > 0 && (numbers - 1) * 2 + 1 > words.remaining()) return bvh_messages::kFormat;
  motion.frames = static_cast<int>(frames);
  motion.frameTime = frameTime;
  motion.values.resize(numbers);
  // Values run frame after frame. Line breaks are blanks like any other, so only the total has to
  // be right, not the number on each line.
  for (float& v : motion.values) {
    if (!words.number(v)) return bvh_messages::kFormat;
  }
  // Words left over after the last value mean that the counts and the data disagree.
  if (!words.next().empty()) return bvh_messages::kFormat;
  out = std::move(motion);
  return nullptr;
}

// If the file can't be read, out keeps its old contents; it is cleared only once readBvh runs.
const char* readBvhFile(const std::string& path, TBvhMotion& out) {
  std::vector<uint8_t> bytes;
  if (const char* message = platform::readFileOrMessage(
          path, kBvhFileBound, bytes, bvh_messages::kOpen, bvh_messages::kTooLong)) {
    return message;
  }
  return readBvh(bytes, out);
}

// Starts from joint 0, so only that joint's tree is written. Without joints the text has no ROOT,
// and readBvh would refuse it.
std::string bvhText(const TBvhMotion& motion) {
  std::string out = "HIERARCHY\n";
  if (!motion.joints.empty()) writeJoint(motion, 0, 0, out);
  // The time has seven decimals, so a thirtieth of a second is written as 0.0333333; offsets and
  // values have six, so reading the text back gives rounded numbers.
  appendf(out, "MOTION\nFrames: %d\nFrame Time: %.7f\n", motion.frames, motion.frameTime);
  for (int f = 0; f < motion.frames; ++f) {
    const float* values = motion.frame(f);
    for (int c = 0; c < motion.channelCount; ++c) {
      appendf(out, c ? " %.6f" : "%.6f", values[c]);
    }
    out += "\n";
  }
  return out;
}
