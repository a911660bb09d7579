// Skill headers: what a skill container says about one skill, read from the text (".cmx")
// or binary (".cmx.bcf") encoding.
//
// The text encoding is read only when it holds exactly one skill and no skeletons or suits:
//   comment, version, skeleton count (0), suit count (0), skill count (1), skill name,
//   animation name, duration, distance, is-moving, translation count, rotation count R,
//   motion count M; then M motion blocks of nine lines: bone name, frame count (the same in
//   every motion), duration, has translation, has rotation, translation offset, rotation
//   offset, has props (0), time props lists (a count; per list a count of events, per event
//   a time and a props list: a count, then a key line and a value line per prop).
// Blank lines may appear anywhere; lines marked as holding one item must hold exactly one.
// The joints are listed in the order of their data in the CFP file: by their offsets when
// these are 0, F, 2F, ... in some order, else in motion order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TSkeletonList;

// A joint that the skeleton lacks; no pose has it, so its CFP values are read and dropped.
constexpr uint8_t kUnknownJoint = 255;

struct TSkillHeader {
  std::string skillName;
  std::string animationName;
  // The container's folder, the animation name and ".cfp".
  std::string cfpPath;
  int frames = 0;
  // Joints of the skeleton below, in motion order (a joint may be in both lists).
  std::vector<uint8_t> translated;
  std::vector<uint8_t> rotated;
  // The skeleton whose joints these are.
  int skeleton = -1;
  // Holds a failed read's message when it is made up at run time.
  std::string error;
};

// A text container's header as read, before any joint is looked up. The names are views of
// the container's bytes, so it can be read on any thread while the bytes are kept, and
// resolved against the skeletons later.
struct TSkillTextHeader {
  // nullptr when the header was read whole, else the message.
  const char* message = nullptr;
  // Empty when the read stopped before them.
  std::string_view skillName;
  std::string_view animationName;
  int frames = 0;
  // The bone names, in motion order.
  std::vector<std::string_view> translated;
  std::vector<std::string_view> rotated;
};

// Chooses the skeleton when the caller has none (a negative skeleton index). It is asked
// once the skill and animation names are known, before any joint is looked up.
using TSkeletonChooser = std::function<int(const TSkillHeader& header)>;

// nullptr on success, else the message. The path is native; the CFP file is looked for in
// the container's folder.
const char* readSkillHeaderText(const std::string& path, const TSkeletonList& skeletons,
                                int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose = {});
// The same from the container's bytes (path gives the CFP file's folder).
const char* readSkillHeaderText(const std::string& path, std::span<const uint8_t> bytes,
                                const TSkeletonList& skeletons, int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose = {});

// Joints by bone name, remembered per skeleton: for resolving many headers against skeletons
// that do not change meanwhile (clear it whenever one may have changed).
class TJointCache {
 public:
  uint8_t joint(const TSkeletonList& skeletons, int skeleton, std::string_view bone);
  void clear() { bySkeleton_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::vector<std::unordered_map<std::string, uint8_t, Hash, std::equal_to<>>> bySkeleton_;
};

// readSkillHeaderText in two steps: the read of the bytes, which needs no skeleton, then the
// joints looked up (and the skeleton chosen, once the animation name was read); the second
// returns the first's message.
void readSkillTextHeader(std::span<const uint8_t> bytes, TSkillTextHeader& header);
// The most a text skill container is read: it holds one skill, its names and a motion of
// nine lines for each bone, with the motions' time props; the game's own are a few
// kilobytes. A larger file is "Unexpected data", refused without being read.
inline constexpr uint64_t kSkillTextFileBound = uint64_t{16} << 20;
const char* resolveSkillTextHeader(const std::string& path, const TSkillTextHeader& text,
                                   const TSkeletonList& skeletons, int skeleton,
                                   TSkillHeader& header, const TSkeletonChooser& choose = {},
                                   TJointCache* joints = nullptr);

// The skill at 0-based position skillIndex of a binary container; a position past the
// container's skills fails with "Run off end of file".
const char* readSkillHeaderBinary(const std::string& path, int skillIndex,
                                  const TSkeletonList& skeletons, int skeleton,
                                  TSkillHeader& header, const TSkeletonChooser& choose = {});
const char* readSkillHeaderBinary(const std::string& path, std::span<const uint8_t> bytes,
                                  int skillIndex, const TSkeletonList& skeletons, int skeleton,
                                  TSkillHeader& header, const TSkeletonChooser& choose = {});

// The folder part of a native path with its last separator ('\\' or '/'), "" when none.
std::string containerFolder(std::string_view path);
// containerFolder(containerPath) + animationName + ".cfp".
std::string cfpPathFor(std::string_view containerPath, std::string_view animationName);
// The text container of a save target: the path itself, or without its ".bcf" (any case)
// when it names the binary container ("wave.cmx.bcf" gives "wave.cmx").
std::string textContainerPath(std::string_view target);
// A name ending in "cmx" (any case) names a text container; any other a binary one.
bool isTextContainerName(std::string_view name);

namespace skill_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kEof = "Unexpected EOF";
inline constexpr const char* kSkeleton = "Unexpected Skeleton";
inline constexpr const char* kSuit = "Unexpected Suit";
inline constexpr const char* kSkills = "Multiple skills";
inline constexpr const char* kData = "Unexpected data";
inline constexpr const char* kLength = "Unexpected length";
inline constexpr const char* kSet = "Unknown set";
}  // namespace skill_messages
