// Small builders of skill containers, CFP streams and skeletons for the animation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/Skeleton.h"

namespace testing_builders {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;
using Props = std::vector<std::pair<std::string, std::string>>;

// Turns small spec structs into the bytes or text of animation containers, with counts that a test
// can make disagree with the data. buildBcf walks a ContainerSpec and appends each field through
// Out, whose writers return the object so that calls chain in file order. buildCmx produces the
// text form for a single skill, one value a line. addSkeleton skips the formats and loads a
// skeleton straight into a TSkeletonList, while TempDir puts built bytes or text on disk for as
// long as the object lives.
class Out {
 public:
  Out& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Low byte first: -2 becomes FE FF. The unsigned cast keeps the sign from taking part in the
  // shift.
  Out& i16(int16_t v) {
    u8(static_cast<uint8_t>(v & 0xFF));
    return u8(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  }
  // Little-endian like i16, so 1000 (0x3E8) is written E8 03 00 00.
  Out& i32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      u8(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  // Copies the float's bits unchanged and writes them as an integer: 1.0f (0x3F800000) becomes 00
  // 00 80 3F.
  Out& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return i32(static_cast<int32_t>(u));
  }
  // A length, then the characters with no terminator. Byte 255 marks a four-byte length after it,
  // so 254 is the longest length the single byte can hold; 300 characters start with FF 2C 01 00
  // 00. longForm forces the marker for shorter strings too.
  Out& str(const std::string& s, bool longForm = false) {
    if (s.size() >= 255 || longForm) {
      u8(255);
      i32(static_cast<int32_t>(s.size()));
    } else {
      u8(static_cast<uint8_t>(s.size()));
    }
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // An empty list still writes its count of zero, so callers for which no list at all should
  // appear must test for that first.
  Out& props(const Props& p) {
    i32(static_cast<int32_t>(p.size()));
    for (const auto& [k, v] : p) str(k).str(v);
    return *this;
  }
  Bytes bytes;
};

struct BoneSpec {
  std::string name;
  std::string parent;
  Props props;
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w as stored
};

struct SkeletonSpec {
  std::string name;
  std::vector<BoneSpec> bones;
  // When set, this is written in place of bones.size(), yet all the bones still follow. A count of
  // 5 over two bones gives a file that promises more than it holds.
  std::optional<int32_t> count;
};

struct SkinSpec {
  std::string bone, skin;
  Props props;
};

struct SuitSpec {
  std::string name;
  Props props;
  std::vector<SkinSpec> skins;
  std::optional<int32_t> count;
};

struct MotionSpec {
  std::string bone;
  int32_t frames = 0;
  int32_t hasTranslation = 0;
  int32_t hasRotation = 1;
  Props props;
  std::vector<std::pair<int32_t, Props>> keyed;
  // Decides whether the first keyed list is written, so true with an empty keyed gives a list of
  // zero entries. When false, keyed and keyedCount are ignored.
  bool hasKeyed = false;
  std::optional<int32_t> keyedCount;
  // Further props lists and keyed lists after the first (the flags count them).
  std::vector<Props> moreProps{};
  std::vector<std::vector<std::pair<int32_t, Props>>> moreKeyed{};
  int32_t translationOffset = 0;
  int32_t rotationOffset = 0;
};

struct SkillSpec {
  std::string name;
  std::string animation;
  std::vector<MotionSpec> motions;
  std::optional<int32_t> count;
};

struct ContainerSpec {
  std::vector<SkeletonSpec> skeletons;
  std::vector<SuitSpec> suits;
  std::vector<SkillSpec> skills;
  std::optional<int32_t> skeletonCount, suitCount, skillCount;
  // Raw bytes appended after the last skill, outside every count.
  Bytes trailer;
};

inline Bytes buildBcf(const ContainerSpec& c) {
  Out o;
  o.i32(c.skeletonCount.value_or(static_cast<int32_t>(c.skeletons.size())));
  for (const SkeletonSpec& s : c.skeletons) {
    o.str(s.name).i32(s.count.value_or(static_cast<int32_t>(s.bones.size())));
    for (const BoneSpec& b : s.bones) {
      // The last integer tells whether a props list follows; with no props it is 0 and the list is
      // left out entirely.
      o.str(b.name).str(b.parent).i32(b.props.empty() ? 0 : 1);
      if (!b.props.empty()) o.props(b.props);
      for (float t : b.translation) o.f32(t);
      for (float q : b.rotation) o.f32(q);
      o.i32(1).i32(1).i32(0).i32(0).i32(0);
    }
  }
  o.i32(c.suitCount.value_or(static_cast<int32_t>(c.suits.size())));
  for (const SuitSpec& s : c.suits) {
    o.str(s.name).i32(0).i32(s.props.empty() ? 0 : 1);
    if (!s.props.empty()) o.props(s.props);
    o.i32(s.count.value_or(static_cast<int32_t>(s.skins.size())));
    for (const SkinSpec& k : s.skins) {
      o.str(k.bone).str(k.skin).i32(0).i32(static_cast<int32_t>(k.props.size()));
      if (!k.props.empty()) o.props(k.props);
    }
  }
  o.i32(c.skillCount.value_or(static_cast<int32_t>(c.skills.size())));
  for (const SkillSpec& s : c.skills) {
    o.str(s.name).str(s.animation).i32(1000).i32(0).i32(0).i32(0).i32(0);
    o.i32(s.count.value_or(static_cast<int32_t>(s.motions.size())));
    for (const MotionSpec& m : s.motions) {
      o.str(m.bone).i32(m.frames).i32(1000).i32(m.hasTranslation).i32(m.hasRotation);
      o.i32(m.translationOffset).i32(m.rotationOffset);
      // Counts lists, not entries: three pairs in props and one list in moreProps give 2. Empty
      // lists in moreProps count and are written, unlike an empty props.
      o.i32((m.props.empty() ? 0 : 1) + static_cast<int32_t>(m.moreProps.size()));
      if (!m.props.empty()) o.props(m.props);
      for (const Props& p : m.moreProps) o.props(p);
      o.i32((m.hasKeyed ? 1 : 0) + static_cast<int32_t>(m.moreKeyed.size()));
      if (m.hasKeyed) {
        // keyedCount replaces the size of this first list only; those in moreKeyed carry their
        // true sizes.
        o.i32(m.keyedCount.value_or(static_cast<int32_t>(m.keyed.size())));
        for (const auto& [key, p] : m.keyed) o.i32(key).props(p);
      }
      for (const auto& list : m.moreKeyed) {
        o.i32(static_cast<int32_t>(list.size()));
        for (const auto& [key, p] : list) o.i32(key).props(p);
      }
    }
  }
  o.bytes.insert(o.bytes.end(), c.trailer.begin(), c.trailer.end());
  return o.bytes;
}

// A text container of one skill; each motion: bone, has translation, has rotation.
struct TextMotion {
  std::string bone;
  int hasTranslation = 0;
  int hasRotation = 1;
  int translationOffset = 0;
  int rotationOffset = 0;
  // Time props lists, each a list of events: a time and its props.
  std::vector<std::vector<std::pair<int, Props>>> timeProps{};
};

// All motions share one frame count. The offsets are written as given, not worked out from the
// frames, so the caller must choose values that fit the totals.
inline std::string buildCmx(const std::string& skill, const std::string& animation, int frames,
                            const std::vector<TextMotion>& motions, const char* eol = "\r\n") {
  std::string t;
  auto line = [&](const std::string& s) { t += s + eol; };
  line("// test skill");
  line("version 300");
  // In the order buildBcf uses: no skeletons, no suits, then one skill.
  line("0");
  line("0");
  line("1");
  line(skill);
  line(animation);
  line("1000");
  line("0");
  line("0");
  int translations = 0;
  // Only a flag of exactly 1 adds frames: two such motions of 12 frames total 24. Another value,
  // such as 2, still appears on the motion's own line but adds nothing here.
  for (const TextMotion& m : motions) translations += m.hasTranslation == 1 ? frames : 0;
  int rotations = 0;
  for (const TextMotion& m : motions) rotations += m.hasRotation == 1 ? frames : 0;
  line(std::to_string(translations));
  line(std::to_string(rotations));
  line(std::to_string(motions.size()));
  for (const TextMotion& m : motions) {
    line(m.bone);
    line(std::to_string(frames));
    line("1000");
    line(std::to_string(m.hasTranslation));
    line(std::to_string(m.hasRotation));
    line(std::to_string(m.translationOffset));
    line(std::to_string(m.rotationOffset));
    // The count of plain props lists, which this builder leaves out; the timed lists come next, as
    // in buildBcf.
    line("0");
    line(std::to_string(m.timeProps.size()));
    for (const auto& list : m.timeProps) {
      line(std::to_string(list.size()));
      for (const auto& [time, props] : list) {
        line(std::to_string(time));
        line(std::to_string(props.size()));
        for (const auto& [key, value] : props) {
          line(key);
          line(value);
        }
      }
    }
  }
  return t;
}

inline Bytes toBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A small person-like skeleton of the given bone names; bone i's parent is bone i - 1.
inline int addSkeleton(TSkeletonList& list, const std::string& name,
                       const std::vector<std::string>& bones) {
  TContainerSkeleton s;
  s.name = name;
  s.boneCount = static_cast<int>(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    TContainerSkeleton::Bone b;
    b.name = bones[i];
    // The first bone has no predecessor, so it names "NULL" as its parent.
    b.parent = i == 0 ? std::string("NULL") : bones[i - 1];
    b.translation = TVector3{0.1f * static_cast<float>(i), 1.0f, 0.0f};
    b.rotation = TQuaternion{1, 0, 0, 0};
    s.bones.push_back(b);
  }
  // A non-null result means the load failed, reported as -1; otherwise the new skeleton's index is
  // taken as the last in the list.
  if (list.loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain)) return -1;
  return list.count() - 1;
}

// The first six names are fixed and later ones carry their index, so a count of 8 ends with BONE6
// and BONE7. The 6 in the loop must match the length of base.
inline std::vector<std::string> boneNames(int count) {
  static const char* const base[] = {"ROOT", "PELVIS", "SPINE", "HEAD", "L_ARM", "R_ARM"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(i < 6 ? base[i] : "BONE" + std::to_string(i));
  }
  return names;
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("tavorin-anim-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code, remove_all reports failure without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Binary mode keeps line ends as built on every platform. The temporary stream closes at the end
  // of its statement, so the data is flushed before the path is returned.
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::string write(const std::string& name, const std::string& text) const {
    return write(name, toBytes(text));
  }

 private:
  fs::path path_;
};

}  // namespace testing_builders
