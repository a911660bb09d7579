/*
 * Turns a pose into lines of text and back, one record at a time. The writer appends to a string;
 * the reader takes lines from a cursor, passing over tagged blocks until the Time line fixes how
 * many rotation lines follow. The helpers share the caller's line buffer, so a token has to be
 * used or copied before the next read. The reader fills the pose as it goes, so a false result can
 * leave it partly changed.
 */
#include "model/PoseRecord.h"

#include <cstdio>
#include <cstring>

#include "model/ByteCursor.h"
#include "model/TextFormat.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"

namespace {

constexpr int kDefaultJoints = 29;
constexpr size_t kMaxTagLength = 50;

bool sameText(const char* a, const char* b) {
  return platform::equalsNoCase(a, b);
}

// Skips a block whose opening tag is the line's first token, up to its closing tag.
bool skipBlock(TByteCursor& text, TTokenLine& line, const std::string& tag) {
  // For "<suit>" this gives "</suit>". The tag is this function's own copy, since the reads below
  // refill the line it came from.
  const std::string closing = "</" + tag.substr(1);
  for (;;) {
    if (line.readNonEmptyLine(text, ' ') < 0) return false;
    if (sameText(line.token(0), closing.c_str())) return true;
  }
}

// Lines that are not a pair are passed over, and without a map the block is still read to its end,
// so the caller goes on after it.
bool readMorphBlock(TByteCursor& text, TTokenLine& line, TPose& pose,
                    const std::vector<int>* morphMap) {
  for (;;) {
    const int count = line.readNonEmptyLine(text, ' ');
    if (count < 0) return false;
    if (sameText(line.token(0), "</morph>")) return true;
    if (count != 2 || !morphMap) continue;
    const int number = line.tokenInt(0);
    if (number < 0 || static_cast<size_t>(number) >= morphMap->size()) continue;
    // Numbers the file did not name map to -1, which is no morph.
    const int morph = (*morphMap)[static_cast<size_t>(number)];
    if (morph >= 0) pose.setMorphWeight(morph, line.tokenFloat(1));
  }
}

}  // namespace

void writePoseRecord(std::string& out, const TPose& pose, int time, int jointCount,
                     bool withMorphs) {
  // The longest morph line fits: 11 characters of number, a space, 47 for -FLT_MAX, a newline and
  // the NUL make 61.
  char text[64];
  if (withMorphs && !pose.morphs().empty()) {
    out += "<morph>\n";
    for (const TMorphWeight& m : pose.morphs()) {
      std::snprintf(text, sizeof text, "%d %9.6f\n", m.id, static_cast<double>(m.weight));
      out += text;
    }
    out += "</morph>\n";
  }
  std::snprintf(text, sizeof text, "Time %d %d\n", time, jointCount);
  out += text;
  for (int bone = 0; bone < 2; ++bone) {
    const TVector3& t = pose.translation(bone);
    appendf(out, "| %9.6f %9.6f %9.6f |\n", t.x, t.y, t.z);
  }
  for (int joint = 0; joint < jointCount; ++joint) {
    // A joint the pose does not hold is written with bone 0's rotation.
    const TQuaternion& q = pose.rotation(joint);
    appendf(out, "| %9.6f %9.6f %9.6f %9.6f |\n", q.x, q.y, q.z, q.w);
  }
}

bool readPoseRecord(TByteCursor& text, TTokenLine& line, TPose& pose, int& time,
                    const std::vector<int>* morphMap) {
  int count = 0;
  for (;;) {
    count = line.readNonEmptyLine(text, ' ');
    if (count < 0) return false;
    const char* first = line.token(0);
    if (sameText(first, "Time")) break;
    if (sameText(first, "<morph>")) {
      if (!readMorphBlock(text, line, pose, morphMap)) return false;
      continue;
    }
    if (first[0] == '<' && std::strlen(first) <= kMaxTagLength) {
      if (!skipBlock(text, line, first)) return false;
      continue;
    }
    return false;
  }
  if (count > 3) return false;
  const int joints = count >= 3 ? line.tokenInt(2) : kDefaultJoints;
  // Checked before setBoneCount, which would clamp 43 to 42 while the loop below still expected 43
  // lines.
  if (joints < 0 || joints > kMaxBones) return false;
  time = count >= 2 ? line.tokenInt(1) : 0;
  pose.setBoneCount(joints);
  for (int bone = 0; bone < 2; ++bone) {
    // The bars count as items: three numbers make five, at tokens 1 to 3.
    if (line.readNonEmptyLine(text, ' ') != 5) return false;
    pose.setTranslation(bone, TVector3{line.tokenFloat(1), line.tokenFloat(2), line.tokenFloat(3)});
  }
  for (int joint = 0; joint < joints; ++joint) {
    if (line.readNonEmptyLine(text, ' ') != 6) return false;
    TQuaternion q;
    q.x = line.tokenFloat(1);
    q.y = line.tokenFloat(2);
    q.z = line.tokenFloat(3);
    q.w = line.tokenFloat(4);
    pose.setRotation(joint, q);
  }
  return true;
}
