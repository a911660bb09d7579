// Keyframe files: ".kfd", and ".kfe" with a block of morph names after the pose names.
//
//   KeyFrame K span length       key count, span and length in frames (span != length: bounce)
//   s start pose name            the rest of the line; "s " when there is none
//   e end pose name
//   <morph>                      .kfe only: "number name" lines
//   </morph>
//   K pose records, key 0 first
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "animation/Animation.h"
#include "model/ByteCursor.h"
#include "model/NameTable.h"
#include "model/PoseRecord.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"
#include "poselib/PoseLibrary.h"

namespace {

// A pose record takes at least three lines: "Time" and the two translations.
constexpr uint64_t kLinesPerRecord = 3;
// Pairs beyond this number are read past without an error.
constexpr size_t kMaxMorphPairs = 100;
// Morph numbers a file may use: those of a morph name table.
constexpr int kMaxMorphNumber = 32767;

// An upper bound of the lines left in the text: every line but the last ends in a control
// character.
uint64_t linesLeft(const TByteCursor& text, std::span<const uint8_t> bytes) {
  // The count starts at 1 for a last line with no ending. A carriage return and line feed count
  // twice, which only loosens the bound, and a tab is not an ending.
  uint64_t lines = 1;
  for (size_t i = text.position(); i < bytes.size(); ++i) {
    if (bytes[i] < 32 && bytes[i] != '\t') ++lines;
  }
  return lines;
}

// The pose name of an "s" or "e" line: the rest of the line after its first item.
std::string poseNameOf(TTokenLine& line, int count) {
  // A line holding just its letter names no pose; the empty name becomes -1 in findLibraryPose.
  if (count < 2) return {};
  line.rejoin(false);
  return line.token(1);
}

// A null library also gives -1, so a start or end pose of 0 or more implies a library, and
// loadKeyframes relies on that when it fetches the poses.
int findLibraryPose(const TPoseLibrary* library, const std::string& name, int skeleton) {
  if (!library || name.empty()) return -1;
  return library->findPose(name.c_str(), skeleton);
}

// The frames between two key times, held to the int range.
int framesBetween(int from, int to) {
  // Key times come from the file and may lie far apart: from -2000000000 to 2000000000 is
  // 4000000000, which does not fit an int and is held to 2147483647.
  return static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(to) - from, INT32_MIN, INT32_MAX));
}

// The most a keyframe file of its header's key count can need: each key's pose record with
// every bone and morph weight on long lines, the pose names and the morph block, with room
// to spare. A file much larger holds something else, and is refused unread.
uint64_t keyframeFileBound(const std::string& path) {
  constexpr uint64_t kRecordBytes = 64 << 10, kOtherBytes = 256 << 10;
  uint8_t start[256];
  const long got = platform::readFileStart(path, start, sizeof start);
  uint64_t keys = 0;
  if (got > 0) {
    TByteCursor text(start, static_cast<size_t>(got));
    TTokenLine line;
    if (line.readNonEmptyLine(text, ' ') >= 2)
      keys = static_cast<uint64_t>(std::max(0, line.tokenInt(1)));
  }
  return std::min(platform::kTextFileBound, kOtherBytes + keys * kRecordBytes);
}

}  // namespace

const char* TAnimation::loadKeyframes(const std::string& path, const TPoseLibrary* library,
                                      int skeleton, TNameTable* morphNames, bool asClip,
                                      TNameTable* sequenceNames) {
  using animation_messages::kKeyframeData;
  using animation_messages::kOpenFile;
  std::vector<uint8_t> bytes;
  bool morphVariant = false;
  if (!path.empty()) {
    std::string variant = path;
    variant.back() = 'e';
    const std::string file = platform::findCaseInsensitive(variant);
    switch (platform::readFileBounded(file, keyframeFileBound(file), bytes)) {
      case platform::TReadStatus::kOk:
        morphVariant = true;
        break;
      case platform::TReadStatus::kTooLarge:
        return kKeyframeData;
      default:
        break;
    }
  }
  if (!morphVariant) {
    const std::string file = platform::findCaseInsensitive(path);
    if (const char* message = platform::readFileOrMessage(file, keyframeFileBound(file), bytes,
                                                          kOpenFile, kKeyframeData)) {
      return message;
    }
  }
  return loadKeyframes(bytes, morphVariant, path, library, skeleton, morphNames, asClip,
                       sequenceNames);
}

// Parses in the order of the file. Up to the header checks the animation is untouched; from there
// on it is overwritten, so an error further down leaves it partly loaded and the caller has to
// treat its keys as changed.
const char* TAnimation::loadKeyframes(std::span<const uint8_t> bytes, bool morphVariant,
                                      const std::string& path, const TPoseLibrary* library,
                                      int skeleton, TNameTable* morphNames, bool asClip,
                                      TNameTable* sequenceNames) {
  using animation_messages::kKeyframeData;
  TByteCursor text(bytes);
  TTokenLine line;

  if (line.readNonEmptyLine(text, ' ') != 4 || std::strcmp(line.token(0), "KeyFrame") != 0) {
    return kKeyframeData;
  }
  // Ten keys need at least 30 lines, so a file of 20 lines claiming ten is refused. The product is
  // formed in 64 bits and only after the test for a negative count.
  const int keys = line.tokenInt(1);
  const int spanFrames = line.tokenInt(2);
  const int lengthFrames = line.tokenInt(3);
  // Counts are held to what the file and a length can hold before anything is allocated.
  if (keys < 0 || static_cast<uint64_t>(keys) * kLinesPerRecord > linesLeft(text, bytes) ||
      spanFrames < 0 || spanFrames > kMaxFrames || lengthFrames < 0 || lengthFrames > kMaxFrames) {
    return kKeyframeData;
  }
  kind = asClip ? kKeyframeClip : kKeyframes;
  if (!reset(keys)) return animation_messages::kNoMemory;
  name = path.substr(0, kMaxName);
  length = lengthFrames * kFrameMs;
  // Span 30 with length 60 is a bounce; equal numbers mean the keys are played one way.
  bounce = spanFrames != lengthFrames;

  int count = line.readNonEmptyLine(text, ' ');
  if (count < 0) return kKeyframeData;
  startPose = findLibraryPose(library, poseNameOf(line, count), skeleton);
  count = line.readNonEmptyLine(text, ' ');
  if (count < 0) return kKeyframeData;
  endPose = findLibraryPose(library, poseNameOf(line, count), skeleton);

  if (morphVariant) {
    if (line.readNonEmptyLine(text, ' ') < 0 || !platform::equalsNoCase(line.token(0), "<morph>")) {
      return kKeyframeData;
    }
    std::vector<std::pair<int, int>> pairs;  // file number, morph number
    int largest = -1;
    for (;;) {
      count = line.readNonEmptyLine(text, ' ');
      if (count < 0) return kKeyframeData;
      if (platform::equalsNoCase(line.token(0), "</morph>")) break;
      // Lines that are not a pair are skipped, but a number out of range fails the load, since it
      // becomes an index into morphMap.
      if (count != 2 || pairs.size() >= kMaxMorphPairs) continue;
      const int number = line.tokenInt(0);
      if (number < 0 || number > kMaxMorphNumber) return kKeyframeData;
      // Without a name table each number maps to -1, the value that unused map entries hold too.
      const int morph = morphNames ? morphNames->find(line.token(1), true) : -1;
      pairs.emplace_back(number, morph);
      largest = std::max(largest, number);
    }
    if (!pairs.empty()) {
      // The map is indexed by file number, so it needs largest + 1 entries: 12 as the largest
      // number asks for 13 and allocates 22. A map that is already big enough is kept.
      if (morphMap.size() < static_cast<size_t>(largest) + 1) {
        morphMap.assign(static_cast<size_t>(largest) + 10, -1);
      }
      // Clearing the whole map keeps numbers of an earlier file from showing through where this
      // file names none.
      std::fill(morphMap.begin(), morphMap.end(), -1);
      for (const auto& [number, morph] : pairs) morphMap[static_cast<size_t>(number)] = morph;
    }
  }

  const std::vector<int>* map = morphMap.empty() ? nullptr : &morphMap;
  for (int k = 0; k < keys; ++k) {
    TPose& key = *frame(k);
    key.morphs().clear();
    int time = 0;
    if (!readPoseRecord(text, line, key, time, map)) return kKeyframeData;
    // While the animation is edited, owner[0] holds the key's time in frames; unrollForSequence
    // later turns it into a duration.
    key.owner[0] = time;
    key.owner[1] = 0;
  }

  // The pose in the library takes precedence over the record in the file, so a first key that
  // names a pose follows the library's current version. The time is set after the copy to pin the
  // key to frame 0.
  if (startPose >= 0 && keys > 0) {
    if (const TPose* start = library->pose(startPose)) {
      frame(0)->copy(*start, true);
      frame(0)->owner[0] = 0;
      frame(0)->owner[1] = 0;
    }
  }
  // A bounce has no end pose to fetch. The last key goes to the final frame of the span, frame 29
  // for a span of 30.
  if (!bounce && endPose >= 0 && keys > 0) {
    if (const TPose* end = library->pose(endPose)) {
      TPose& last = *frame(keys - 1);
      last.copy(*end, true);
      last.owner[0] = spanFrames - 1;
      last.owner[1] = 0;
    }
  }
  // Freshly loaded keys match their file, so no save question arises until something changes them.
  unchanged = true;
  if (sequenceNames) return unrollForSequence(path, *sequenceNames);
  return nullptr;
}

// Each separator starts the name afresh, leaving the letters and spaces of the last path part. The
// extension's letters stay while dots and digits go: anim/Walk 2.kfd becomes Walk kfd.
std::string sequenceClipName(const std::string& path) {
  std::string clipName;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      clipName.clear();
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ') {
      clipName += c;
    }
  }
  return clipName;
}

// Changes owner[0] from the time of a key to the frames until the next one: times 0, 10, 25 become
// 10, 15, 0. The name is added to the table even when there are no keys.
const char* TAnimation::unrollForSequence(const std::string& path, TNameTable& sequenceNames) {
  const int index = sequenceNames.add(sequenceClipName(path));
  const int keys = frameCount;
  if (keys == 0) return nullptr;
  std::vector<int> times(static_cast<size_t>(keys));
  // The times are copied out first because the next loop overwrites them, and the backward half
  // needs them again.
  for (int k = 0; k < keys; ++k) times[static_cast<size_t>(k)] = frame(k)->owner[0];
  for (int k = 0; k < keys; ++k) {
    TPose& key = *frame(k);
    key.owner[1] = index;
    key.owner[0] = k + 1 < keys ? framesBetween(times[static_cast<size_t>(k)],
                                                times[static_cast<size_t>(k) + 1])
                                : 0;
  }
  if (!bounce) return nullptr;
  // The way back is about to become real frames, so the flag is cleared to keep it from being
  // played twice. A single key has nothing to mirror and is finished here.
  bounce = false;
  if (keys < 2) return nullptr;
  // Forward, then backward: copies of keys n - 2 down to 0 follow the last key.
  if (!ownFrames.addFrames(keys - 1)) return animation_messages::kNoMemory;
  frameCount = ownFrames.frameCount() - firstFrame;
  const auto at = [&](int k) { return times[static_cast<size_t>(k)]; };
  // The last key had duration 0 as the end of the clip; now it leads back to the key before it.
  frame(keys - 1)->owner[0] = framesBetween(at(keys - 2), at(keys - 1));
  for (int c = 0; c < keys - 1; ++c) {
    // Walks back from the key before the last. Times 0, 10, 25 give five frames, keys 0, 1, 2, 1,
    // 0, lasting 10, 15, 15, 10 and 0.
    const int k = keys - 2 - c;
    TPose& copy = *frame(keys + c);
    copy.copy(*frame(k), true);
    copy.owner[0] = k >= 1 ? framesBetween(at(k - 1), at(k)) : 0;
  }
  return nullptr;
}

// Keyframes are written key by key, while CFP frames are thinned out to samples keys plus the last
// frame. Other kinds, and CFP data of fewer than two frames, return false with out left empty.
bool TAnimation::keyframeText(std::string& out, const TPoseLibrary* library, int samples) {
  out.clear();
  char text[96];
  if (kind == kKeyframes) {
    std::snprintf(text, sizeof text, "KeyFrame %d %d %d\n", frameCount, span(), length / kFrameMs);
    out += text;
    const char* start = library && startPose >= 0 ? library->poseName(startPose) : "";
    const char* end = library && endPose >= 0 ? library->poseName(endPose) : "";
    out += std::string("s ") + start + "\n";
    out += std::string("e ") + end + "\n";
    for (int k = 0; k < frameCount; ++k) {
      const TPose& key = *frame(k);
      writePoseRecord(out, key, key.owner[0], key.boneCount(), false);
    }
    return true;
  }
  if (kind != kCfp || frameCount < 2) return false;
  const int total = frameCount;
  // CFP frames get their own index as time. This writes to the animation itself, not to a copy.
  for (int f = 0; f < total; ++f) frame(f)->owner[0] = f;
  // Sampled key times must rise: at most one sample a frame before the last.
  const int n = std::clamp(samples, 1, total - 1);
  // Span and length are equal, so the file loads again without bounce. The empty pose lines below
  // keep library poses from replacing the sampled frames.
  std::snprintf(text, sizeof text, "KeyFrame %d %d %d\n", n + 1, total, total);
  out += text;
  out += "s \ne \n";
  // Ten frames with 4 samples give a step of 2.5 and take frames 0, 2, 5 and 7; frame 9 is added
  // after the loop.
  const float stepFrames = static_cast<float>(total) / static_cast<float>(n);
  float s = 0;
  int previous = -1;
  for (int i = 0; i < n; ++i, s += stepFrames) {
    int f = static_cast<int>(s);
    // The lower bound makes each time rise past the one before, and the upper bound leaves one
    // frame for each sample still to come, with the last frame kept free.
    f = std::clamp(f, previous + 1, total - 2 - (n - 1 - i));
    previous = f;
    const TPose& pose = *frame(f);
    writePoseRecord(out, pose, f, pose.boneCount(), false);
  }
  const TPose& last = *frame(total - 1);
  writePoseRecord(out, last, total - 1, last.boneCount(), false);
  return true;
}

bool TAnimation::saveKeyframes(const std::string& path, const TPoseLibrary* library, int samples) {
  if (kind != kKeyframes && kind != kCfp) return false;
  // Without a path, keyframes go to the file they are named after; CFP frames need a path.
  if (path.empty() && (kind != kKeyframes || name.empty())) return false;
  const std::string target = path.empty() ? name : path;
  std::string text;
  // The whole text is built before the file is opened for writing, so data that cannot be
  // converted leaves an existing file untouched.
  if (!keyframeText(text, library, samples)) return false;
  if (!platform::writeFileAtomic(target, text.data(), text.size())) return false;
  // The name changes only after the write succeeded, so a failed save under a new path leaves the
  // animation tied to its old file.
  if (!path.empty()) name = path.substr(0, kMaxName);
  unchanged = true;
  return true;
}
