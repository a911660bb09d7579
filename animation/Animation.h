// An animation of one figure: a static pose, keyframes, or the game's CFP frames, and clips
// of either kind for the sequencer.
//
// Frames live in a TFrameStore: the animation's own store, or (for a clip) a view of
// another animation's store. Times and lengths are milliseconds, one frame lasting 33; a
// length is always a whole number of frames x 33.
//
// This file holds the CFP side: decoding and encoding CFP data, loading a skill from a text
// or binary skill container, saving an animation back as both containers and a CFP file,
// and trimming. The keyframe side (keys, interpolation, playback, edits) uses the fields
// marked below.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "animation/ChannelSet.h"
#include "animation/FrameStore.h"
#include "model/Math.h"
#include "model/Pose.h"

class TSkeletonList;

// The catalogue's choice of a skeleton for an animation name (-1 when it knows none).
using TAnimationSkeletonClassifier = std::function<int(const std::string& animationName)>;

class TAnimation {
 public:
  enum TKind {
    kNone = -1,
    kStaticPose = 0,
    kKeyframes = 1,
    kCfp = 2,
    kKeyframeClip = 3,
    kCfpClip = 4,
  };
  static constexpr int kFrameMs = 33;
  static constexpr size_t kMaxName = 259;
  // The longest length that stays a whole number of frames in an int.
  static constexpr int kMaxFrames = 0x7FFFFFFF / kFrameMs;

  TAnimation() = default;
  TAnimation(const TAnimation&) = delete;
  TAnimation& operator=(const TAnimation&) = delete;

  // Every loader's start: nothing to save, length 0, no bounce, no trim limits, time 0, no
  // name or CFP path, the own store in use. Kinds -1 to 2 empty the store first; clips
  // (kinds 3 and 4) empty it only for a negative n and otherwise append the n new frames as
  // the current clip. Then n frames are added. false when memory cannot be had.
  bool reset(int frames);

  // The frames of the current clip: nullptr outside 0..frameCount - 1.
  TPose* frame(int f);
  const TPose* frame(int f) const { return const_cast<TAnimation*>(this)->frame(f); }

  // Decodes length / 33 frames of CFP data over the skeleton's rest pose. With a channel
  // set the animation becomes a CFP clip of those channels; otherwise its own channels say
  // which joints the data holds. nullptr on success, else the message; a failed decode
  // leaves a static pose without frames ("Failed to open CFP file": one rest-pose frame).
  const char* decodeCfp(const std::string& path, const TSkeletonList& skeletons, int skeleton,
                        const TChannelSet* channels = nullptr);
  const char* decodeCfp(std::span<const uint8_t> bytes, const TSkeletonList& skeletons,
                        int skeleton, const TChannelSet* channels = nullptr);

  // Writes the current clip's samples of the channels as CFP data (atomically when to a
  // file); afterwards there is nothing to save.
  bool encodeCfp(const std::string& path);
  void encodeCfp(std::vector<uint8_t>& out);

  // Loads a skill: its header and (unless headerOnly) its CFP frames from the file beside
  // the container. A negative skeleton index is resolved by the classifier from the
  // animation's name. nullptr on success, else the message.
  const char* loadSkillText(const std::string& containerPath, const TSkeletonList& skeletons,
                            int skeleton, bool headerOnly,
                            const TAnimationSkeletonClassifier& classify = {});
  const char* loadSkillBinary(const std::string& containerPath, int skillIndex,
                              const TSkeletonList& skeletons, int skeleton, bool headerOnly,
                              const TAnimationSkeletonClassifier& classify = {});

  // Writes the CFP file to the CFP path ("Save").
  const char* saveCfp(const TSkeletonList& skeletons, int skeleton);
  // Writes the animation as the text container P, the binary container P + ".bcf" and the
  // CFP file "xskill-" + name + ".cfp" beside them, every joint of the skeleton animated.
  const char* saveCfp(const TSkeletonList& skeletons, int skeleton,
                      const std::string& containerPath);

  // Keeps the frames between the trim limits (wrapping past the end when the end lies
  // before the start). nullptr on success, else the message.
  const char* trim();
  void setTrimLimits(int startMs, int endMs) {
    trimStart = startMs;
    trimEnd = endMs;
  }
  bool hasTrimLimits() const { return trimStart != -1; }
  bool hasCfpPath() const { return !cfpPath.empty(); }

  // Kind and state.
  int kind = kNone;
  bool unchanged = true;  // nothing to save
  int length = 0;         // ms, frames x 33
  // The stored frames cover half the length and play forward, then backward.
  bool bounce = false;
  int trimStart = -1;  // ms; -1: no trim limits
  int trimEnd = -1;

  // Frames: the own store, the store in use (a clip may view another animation's) and the
  // current clip within it (first frame 0 and all frames for kinds 0 to 2).
  TFrameStore ownFrames;
  TFrameStore* frames = &ownFrames;
  int firstFrame = 0;
  int frameCount = 0;

  int currentTime = 0;  // ms
  std::string name;     // the file loaded from or saved to
  std::string cfpPath;  // where Save writes the CFP file; empty when unknown
  TChannelSet channels;

  // Keyframe side. startPose and endPose are pose library indices for a keyframe
  // animation; for a CFP animation they hold how many frames before and after the edited
  // frame an edit spreads to.
  int startPose = -1;
  int endPose = -1;
  int& framesBefore() { return startPose; }
  int& framesAfter() { return endPose; }
  int selectedKey = 0;
  int selectedTime = 0;
  int editJoint = 0;  // -2 and -1: the translations of joints 0 and 1
  TQuaternion editRotation;
  std::vector<int> morphMap;  // file morph number -> the figure's morph number

 private:
  const char* decodeSamples(std::span<const uint8_t> bytes, int frameTotal);
  const char* finishSkillLoad(int frames, const TSkeletonList& skeletons, int skeleton,
                              const std::string& cfpFile, bool headerOnly);
  void resetToRestFrame(const TSkeletonList& skeletons, int skeleton, int frames);

  // The last message made up at run time (a reader's frame count message).
  std::string message_;
};

namespace animation_messages {
inline constexpr const char* kOpenCfp = "Failed to open CFP file";
inline constexpr const char* kCfpLength = "Unexpected CFP length";
inline constexpr const char* kInvalidEntity = "Invalid entity";
inline constexpr const char* kWrite = "Failed to write";
inline constexpr const char* kOnlyCfp = "Can only trim CFP animations";
inline constexpr const char* kNoTrim = "No trim limits set";
inline constexpr const char* kNoMemory = "Memory allocation failure";
}  // namespace animation_messages
