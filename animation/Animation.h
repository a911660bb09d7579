// An animation of one figure: a static pose, keyframes, or the game's CFP frames, and clips
// of either kind for the sequencer.
//
// Frames live in a TFrameStore: the animation's own store, or (for a clip) a view of
// another animation's store. Times and lengths are milliseconds, one frame lasting 33; a
// length is always a whole number of frames x 33.
//
// The CFP side decodes and encodes CFP data, loads a skill from a text or binary skill
// container, saves an animation back as both containers and a CFP file, and trims.
//
// The keyframe side: a keyframe animation (kind 1) keeps its keys as the frames of its own
// store, key i being frame i, each key's time (a frame number) in the first owner integer of
// its pose. Every key operation keeps three rules:
//   - key 0 has time 0;
//   - key times rise strictly with the key index;
//   - the last key's time is span - 1, the span being length / 33, or length / 66 with
//     bounce (the keys then play forward over the first half of the length and backward
//     over the second).
// Playback (step) serves every kind; joint edits apply to the static pose, the selected key
// or, spread over neighbouring frames, to CFP frames; the undo list records and restores the
// frames and joints an edit is about to change.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "animation/ChannelSet.h"
#include "model/FrameStore.h"
#include "model/Math.h"
#include "model/Pose.h"

class TIntStream;
class TNameTable;
class TPoseLibrary;
class TSkeletonList;

// A clip of a frame store: its first frame and frame count (-1 when not set).
struct TClipDescriptor {
  int32_t firstFrame = -1;
  int32_t frameCount = -1;
};

// The frames of CFP data that has been found whole, decoded on demand a block of frames at a
// time: any block, in any order, on any thread (decodeBlock is const and keeps no state).
class TCfpFrames {
 public:
  static constexpr int kBlockFrames = 64;
  virtual ~TCfpFrames() = default;
  int frameCount() const { return frameCount_; }
  int blockCount() const { return (frameCount_ + kBlockFrames - 1) / kBlockFrames; }
  // Makes poses[0..] the frames of the block (kBlockFrames, fewer in the last block): each a
  // new pose given its rest pose and then its channels. Returns the number of frames.
  virtual int decodeBlock(int block, TPose* poses) const = 0;

 protected:
  explicit TCfpFrames(int frameCount) : frameCount_(frameCount) {}

 private:
  int frameCount_;
};

// Takes the frames of CFP data in place of an animation's own frames.
class TCfpFrameSink {
 public:
  virtual ~TCfpFrameSink() = default;
  // Called before the data is read, with the frames it should give: the sink may make ready
  // for them meanwhile.
  virtual void expect(int frames) { (void)frames; }
  // Called once the data is found whole; the frames can be decoded during the call only.
  virtual void take(const TCfpFrames& frames) = 0;
};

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
  // CFP file "xskill-" + name + ".cfp" beside them, every joint of the skeleton animated. A
  // path ending in ".bcf" names the binary container, P being the path without it.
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
  // When set, the frames of CFP data a load decodes go to the sink, and the animation keeps
  // none (frame count 0; the length is that of the frames the sink took).
  TCfpFrameSink* frameSink = nullptr;

  // ---------------------------------------------------------------------------------------
  // Keyframe side.

  // The pose of keys a and b at time t (frames); a and b are taken in time order. Inside
  // their times the blend with fraction (t - a) / (b - a): translations of joints 0 and 1
  // linear, rotations spherical for the joints both poses hold (the smaller joint count),
  // morph weights linear over every morph number of either (a missing weight counts as 0).
  // At or before the earlier key a copy of it, else a copy of the later one. The result's
  // key time is t. out must be neither a nor b.
  static void interpolatePose(const TPose& a, const TPose& b, int t, TPose& out);

  // Loads a keyframe file: "walk.kfd" reads "walk.kfe" (keys with morph names) instead when
  // that exists. The library names the start and end poses (none: no library poses); new
  // morph names go into morphNames (none: morph weights are dropped). As a clip the keys are
  // appended to the store as a keyframe clip (kind 3). With sequenceNames (the MDL export's
  // form) each key's second owner integer is the index of the file's name there and its time
  // becomes the frames to the next key, a bounce being unrolled into keys played backward.
  // nullptr on success, else "Failed to open file", "Keyframe file data error" or "Memory
  // allocation failure"; keys read before an error stay.
  const char* loadKeyframes(const std::string& path, const TPoseLibrary* library, int skeleton,
                            TNameTable* morphNames, bool asClip,
                            TNameTable* sequenceNames = nullptr);
  // The same on the bytes of a file named path; morphVariant reads the ".kfe" form.
  const char* loadKeyframes(std::span<const uint8_t> bytes, bool morphVariant,
                            const std::string& path, const TPoseLibrary* library, int skeleton,
                            TNameTable* morphNames, bool asClip,
                            TNameTable* sequenceNames = nullptr);
  // Writes the keys (kind 1) or, for a CFP animation (kind 2), samples + 1 of its frames as
  // keys, through a temporary file that replaces the target only when whole. An empty path
  // saves a keyframe animation to its name. false when nothing was written.
  bool saveKeyframes(const std::string& path, const TPoseLibrary* library, int samples);
  // The text saveKeyframes writes; false for a kind that is not saved.
  bool keyframeText(std::string& out, const TPoseLibrary* library, int samples);

  // Playback: advances the current time by elapsedMs and returns the pose to show (nullptr
  // when the animation shows none). jump is the time playback jumped to (the end wrapped,
  // or a trim limit was met), -1 when it went on normally. A keyframe pose is interpolated
  // into this animation's scratch pose and stays valid until its next step.
  const TPose* step(int elapsedMs, int& jump);
  // Sets the current time when expectedLength is -1 or equals the length; always clears the
  // trim limits.
  void setTime(int ms, int expectedLength);

  // Key operations (times in frames). addKey: a key at time t (0 < t <= the last key's
  // time), interpolated from its neighbours (a copy of the one before when it is the last),
  // or an existing key at t re-made; with a pose and a joint mask it takes the masked
  // translations and rotations of the pose, with a pose alone becomes a copy of it. The
  // key's index, or -1 when nothing happened.
  int addKey(int t, const TPose* pose, const char* mask);
  // Moves the last key (other than key 0) at time a to time b, between its neighbours (the
  // last key only with bounce, making the length (b + 1) x 66). false when refused.
  bool moveKey(int a, int b);
  // Stretches the keys to a new length of n frames (at least one frame per key).
  void scaleKeys(int n);
  // A new keyframe animation of `frames` frames (at least 3, the shortest "New Key Frame"
  // takes): from start to end, or, without end, a bounce on start (at least two frames each
  // way). The library form takes both poses by index (end -1: none) and
  // keeps the indices as the start and end pose; false when a pose is not in the library.
  bool newKeyAnimation(const TPoseLibrary& library, int start, int end, int frames);
  bool newKeyAnimation(const TPose& start, const TPose* end, int frames);
  // The keys become CFP frames, one per frame of the span (a bounce unrolled). nullptr, or
  // "Nothing to do" or "Unexpected length", in which case nothing has changed.
  const char* convertToCfp();
  // Keys, doubled with bounce.
  int keyCount() const;
  // Times of the keys a user may move: keys 1 to K - 2 (to K - 1 with bounce).
  std::vector<int> movableKeyTimes() const;
  bool hasKeyfile() const { return kind == kKeyframes && !name.empty(); }
  // Selects the key at time t (frames), if there is one.
  void selectKeyAt(int t);
  // For a CFP animation, the edited frame at position percent of the length and the frames
  // before and after it that an edit spreads to (percentages of the frames on each side).
  void setEditWindow(int position, int before, int after);

  // Joint edits. joint 0..41 turns that joint by change (rotation := rotation x change); -2
  // and -1 move joint 0 or 1 by change's x, y, z. Kind 0 edits its pose, kind 1 the key at
  // time (frames) or, when none is there, the selected key; kind 2 the frame at position
  // percent, with weights falling linearly to 0 over `before` and `after` percent of the
  // frames on each side. Other kinds are not edited.
  void applyJointEdit(int joint, const TQuaternion& change, int time, int before, int after);
  // 0..1: how strongly the last edit acts at the current time.
  float editWeightAt() const;
  // Makes the animation a static pose: a copy of pose, or, with a mask on an animation that
  // was already static, the masked translations and rotations of it.
  void setStaticPose(const TPose& pose, const char* mask);
  // The selected key (kind 1), the edited frame (kind 2) or frame 0 into out; false when
  // there is none. A static pose then counts as saved.
  bool currentPose(TPose& out);

  // Undo support. beginEdit sets the change region of an edit (the frames it will change,
  // its joint and that joint's mirror partner) and is true when it starts a new change: the
  // region differs from the last one recorded. The record of a region is 4 words (first
  // frame, frame count, joint + 10, partner + 10), then per frame four reals for the joint
  // (rotation w, x, y, z; a translation: an unused real, x, y, z) and four for the partner's
  // rotation when there is one (partner 52: none).
  bool beginEdit(const TSkeletonList& skeletons, int skeleton, int joint, int time, int before,
                 int after);
  // A change of a whole pose (frame poseFrame of the current clip: every joint and both
  // translations), always a change of its own. Its record is 4 words (the frame, 1, -3 + 10,
  // the joint count + 10), then the six reals of both translations and four reals (w, x, y,
  // z) per joint. false for a kind that is not edited or a frame that does not exist.
  bool beginPoseChange(int poseFrame);
  int undoWords() const;
  void writeUndo(TIntStream& stream);
  void readUndo(TIntStream& stream);

  // Clips for the sequencer. viewClip makes this animation a clip of the source's frames
  // (a keyframe clip when asKeyframe, else a CFP clip) of lengthFrames frames; nothing
  // without a descriptor. The clip state (kind, bounce, clip and length) is put aside while a
  // sequence runs and put back afterwards, with the own frames in use again.
  void viewClip(bool asKeyframe, int lengthFrames, TAnimation* source,
                const TClipDescriptor* descriptor);
  TClipDescriptor clipDescriptor() const { return {firstFrame, frameCount}; }
  void saveClipState();
  void restoreClipState();

  // startPose and endPose are pose library indices for a keyframe animation; for a CFP
  // animation they hold how many frames before and after the edited frame an edit spreads
  // to.
  int startPose = -1;
  int endPose = -1;
  int& framesBefore() { return startPose; }
  int& framesAfter() { return endPose; }
  int selectedKey = 0;
  int selectedTime = 0;
  int editJoint = 0;  // -2 and -1: the translations of joints 0 and 1
  TQuaternion editRotation;
  std::vector<int> morphMap;  // file morph number -> the figure's morph number

  // The frames and joints an edit changes.
  struct TChangeRegion {
    int firstFrame = 0;
    int frameCount = 0;
    int joint = 0;
    int partner = kNoPartner;
    bool operator==(const TChangeRegion&) const = default;
  };
  static constexpr int kNoPartner = 52;
  // The joint of a change region that holds a whole pose (its partner is the joint count).
  static constexpr int kWholePose = -3;
  TChangeRegion changeRegion;
  TChangeRegion recordedRegion;
  bool hasRecordedRegion = false;

 private:
  struct TClipState {
    int kind = kNone;
    bool bounce = false;
    int firstFrame = 0;
    int frameCount = 0;
    int length = 0;
  };

  // The last key's index, -1 without keys.
  int lastKey() const { return frameCount - 1; }
  int keyTime(int key) const;
  int span() const { return bounce ? length / (2 * kFrameMs) : length / kFrameMs; }
  void editWindow(int position, int before, int after, int& edited, int& framesBefore,
                  int& framesAfter) const;
  bool applyToPose(TPose& pose, int joint, const TQuaternion& change, float weight);
  void writeWholePose(TIntStream& stream);
  void readWholePose(TIntStream& stream, int poseFrame, int joints);
  const char* unrollForSequence(const std::string& path, TNameTable& sequenceNames);

  // Decodes the samples of frameTotal frames and gives each frame its rest pose and then its
  // channels; the frames are left as they were when the data is broken.
  const char* decodeSamples(std::span<const uint8_t> bytes, int frameTotal,
                            const TSkeletonList& skeletons, int skeleton);
  const char* finishSkillLoad(int frames, const TSkeletonList& skeletons, int skeleton,
                              const std::string& cfpFile, bool headerOnly);
  void resetToRestFrame(const TSkeletonList& skeletons, int skeleton, int frames);

  // The last message made up at run time (a reader's frame count message).
  std::string message_;
  TPose scratch_;  // the interpolated keyframe pose playback shows
  TClipState clipState_;
};

// The name a keyframe animation loaded from the path carries in a sequence's form: the
// letters A-Z, a-z and blanks of the path's last component.
std::string sequenceClipName(const std::string& path);

namespace animation_messages {
inline constexpr const char* kOpenCfp = "Failed to open CFP file";
inline constexpr const char* kCfpLength = "Unexpected CFP length";
inline constexpr const char* kInvalidEntity = "Invalid entity";
inline constexpr const char* kWrite = "Failed to write";
inline constexpr const char* kOnlyCfp = "Can only trim CFP animations";
inline constexpr const char* kNoTrim = "No trim limits set";
inline constexpr const char* kNoMemory = "Memory allocation failure";
inline constexpr const char* kOpenFile = "Failed to open file";
inline constexpr const char* kKeyframeData = "Keyframe file data error";
inline constexpr const char* kNothingToDo = "Nothing to do";
inline constexpr const char* kUnexpectedLength = "Unexpected length";
}  // namespace animation_messages
