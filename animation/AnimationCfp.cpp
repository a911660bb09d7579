// Decoding and encoding CFP data.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "animation/Animation.h"
#include "animation/Cfp.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// The most samples that n bytes of codes can give: one repeat code of three bytes covers at
// most 65536 samples.
uint64_t mostSamples(size_t bytes) {
  return (static_cast<uint64_t>(bytes) / 3 + 1) * 65536;
}

void putFloat(std::vector<uint8_t>& out, float value) {
  uint32_t u;
  std::memcpy(&u, &value, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void putRepeat(std::vector<uint8_t>& out, int count) {
  out.push_back(cfp::kRepeat);
  out.push_back(static_cast<uint8_t>(count & 0xFF));
  out.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
}

}  // namespace

const char* TAnimation::decodeCfp(const std::string& path, const TSkeletonList& skeletons,
                                  int skeleton, const TChannelSet* set) {
  if (set) {
    kind = kCfpClip;
    channels = *set;
  }
  // No sample takes more than a full value's five bytes: a longer file is not this skill's data
  // and is not read.
  const int count = length / kFrameMs;
  const uint64_t samples = count > 0 ? static_cast<uint64_t>(count) *
                                           (3 * static_cast<uint64_t>(channels.translatedCount) +
                                            4 * static_cast<uint64_t>(channels.rotatedCount))
                                     : 0;
  if (frameSink && samples > 0) frameSink->expect(count);
  std::vector<uint8_t> bytes;
  switch (platform::readFileBounded(platform::findCaseInsensitive(path), 5 * samples, bytes)) {
    case platform::TReadStatus::kOk:
      break;
    case platform::TReadStatus::kTooLarge:
      kind = kStaticPose;
      reset(0);
      return animation_messages::kCfpLength;
    case platform::TReadStatus::kCannotOpen:
    case platform::TReadStatus::kReadError:
      resetToRestFrame(skeletons, skeleton, 1);
      return animation_messages::kOpenCfp;
  }
  return decodeCfp(bytes, skeletons, skeleton, nullptr);
}

const char* TAnimation::decodeCfp(std::span<const uint8_t> bytes, const TSkeletonList& skeletons,
                                  int skeleton, const TChannelSet* set) {
  if (set) {
    kind = kCfpClip;
    channels = *set;
  }
  const int count = length / kFrameMs;
  const uint64_t perFrame = 3 * static_cast<uint64_t>(channels.translatedCount) +
                            4 * static_cast<uint64_t>(channels.rotatedCount);
  const uint64_t samples = count > 0 ? static_cast<uint64_t>(count) * perFrame : 0;
  const char* message = nullptr;
  // Frames that the data cannot fill are never allocated; a skill without animated joints
  // is bounded as if it had one channel.
  const uint64_t bound = count > 0 ? std::max<uint64_t>(samples, static_cast<uint64_t>(count)) : 0;
  if (bound > mostSamples(bytes.size())) {
    message = animation_messages::kCfpLength;
  } else if (!reset(frameSink ? 0 : count)) {
    message = animation_messages::kNoMemory;
  } else {
    message = decodeSamples(bytes, count > 0 ? count : 0, skeletons, skeleton);
  }
  if (message) {
    kind = kStaticPose;
    reset(0);
    return message;
  }
  length = (count > 0 ? count : 0) * kFrameMs;
  return nullptr;
}

namespace {

// Where the decoding of one channel's run stands at the start of a block of frames: the next
// code, the current value and the samples still owed by a repeat code read before.
struct TRunState {
  size_t position = 0;
  float value = 0.0f;
  uint32_t repeats = 0;
};

// A channel of the stream: a part of a pose's rest pose the samples replace.
struct TChannelRef {
  int type;
  int joint;
};

// The sample stream of the frames of the channels. The stream holds a run of samples per
// channel, one channel after the other; it is read whole once, noting where every block's
// part of every channel's run begins, so that a block is decoded on its own, its samples
// into a small array (one run of the block's frames per channel) that stays in the cache
// while each pose of the block takes its rest pose and then its channels.
class TSampleStream final : public TCfpFrames {
 public:
  TSampleStream(std::span<const uint8_t> bytes, std::vector<TChannelRef> refs, int frames,
                const TSkeletonList& skeletons, int skeleton)
      : TCfpFrames(frames),
        bytes_(bytes),
        refs_(std::move(refs)),
        skeletons_(skeletons),
        skeleton_(skeleton) {
    for (int code = 0; code < cfp::kDeltaCount; ++code) deltas_[code] = cfp::delta(code);
  }

  // Reads every code as the whole stream is decoded; the message when the codes do not give
  // exactly the samples of every channel.
  const char* check() {
    const size_t frames = static_cast<size_t>(frameCount());
    const size_t blocks = static_cast<size_t>(blockCount());
    const uint64_t total = static_cast<uint64_t>(frames) * refs_.size();
    states_.resize(blocks * refs_.size());
    TByteCursor in(bytes_);
    float value = 0.0f;
    uint64_t done = 0;  // samples read so far
    size_t next = 1;    // the next block of a channel whose beginning is to be noted
    const auto begins = [&](size_t at) {  // the first sample of that block of that channel
      return static_cast<uint64_t>(at / blocks) * frames +
             static_cast<uint64_t>(at % blocks) * kBlockFrames;
    };
    uint64_t nextBegins = states_.size() > 1 ? begins(1) : total;
    while (done < total) {
      const int code = in.get();
      if (code < 0 || code == cfp::kUnused) return animation_messages::kCfpLength;
      uint64_t run = 1;  // samples this code gives
      if (code == cfp::kFullValue) {
        if (!in.readF32(value)) return animation_messages::kCfpLength;
      } else if (code == cfp::kRepeat) {
        // The count is taken unsigned, as a writer that let it overflow left it.
        uint16_t k = 0;
        if (!in.readU16(k)) return animation_messages::kCfpLength;
        // A repeat that runs past the last sample fills the samples up to it and stops
        // there, as files of other writers have it.
        run = std::min<uint64_t>(static_cast<uint64_t>(k) + 1, total - done);
      } else {
        value += deltas_[code];
      }
      done += run;
      // The repeat (or the sample) just read may reach into the blocks that begin here.
      for (; done >= nextBegins && next < states_.size(); ++next) {
        states_[next] = {in.position(), value, static_cast<uint32_t>(done - nextBegins)};
        nextBegins = next + 1 < states_.size() ? begins(next + 1) : total;
      }
    }
    if (!in.atEnd()) return animation_messages::kCfpLength;
    return nullptr;
  }

  int decodeBlock(int block, TPose* poses) const override {
    TPose* targets[kBlockFrames];
    const int n = std::min(kBlockFrames, frameCount() - block * kBlockFrames);
    // New poses given the rest pose are copies of one.
    TPose rest;
    const bool hasRest = skeletons_.restPose(skeleton_, rest);
    for (int i = 0; i < n; ++i) {
      if (hasRest) {
        poses[i].copy(rest, true);
      } else {
        poses[i] = TPose();
      }
      targets[i] = poses + i;
    }
    fill(block, targets, n, false);
    return n;
  }

  // Gives the n poses of the block their rest pose (unless they have it) and then the
  // block's samples.
  void fill(int block, TPose* const* poses, int n, bool restPoses = true) const {
    float samples[kBlockFrames * kMaxChannels];
    for (size_t c = 0; c < refs_.size(); ++c) {
      take(states_[c * static_cast<size_t>(blockCount()) + static_cast<size_t>(block)],
           static_cast<size_t>(n), samples + c * kBlockFrames);
    }
    // The channels are looked up again only when a pose's bone count differs from the one
    // before (a pose without a rest pose has none).
    TPose::TChannelSlot slots[kMaxChannels];
    int slotsBones = -1;
    for (int i = 0; i < n; ++i) {
      TPose* pose = poses[i];
      if (!pose) continue;
      if (restPoses && !skeletons_.restPose(skeleton_, *pose)) pose->clear();
      if (pose->boneCount() != slotsBones) {
        for (size_t c = 0; c < refs_.size(); ++c)
          slots[c] = pose->channelSlot(refs_[c].type, refs_[c].joint);
        slotsBones = pose->boneCount();
      }
      const float* from = samples + i;
      for (size_t c = 0; c < refs_.size(); ++c, from += kBlockFrames) {
        if (float* channel = pose->at(slots[c])) *channel = *from;
      }
    }
  }

  // The most channels a stream has: three of each translated and four of each rotated joint.
  static constexpr size_t kMaxChannels = 7 * TChannelSet::kMaxJoints;

 private:
  // count samples of a channel from where the state stands (after check), into out.
  void take(TRunState state, size_t count, float* out) const {
    const uint8_t* codes = bytes_.data();
    size_t at = state.position;
    float value = state.value;
    size_t repeats = state.repeats;
    while (count > 0) {
      if (repeats > 0) {
        const size_t n = std::min(repeats, count);
        std::fill_n(out, n, value);
        out += n;
        count -= n;
        repeats -= n;
        continue;
      }
      // check() has read every code: none of them runs past the end.
      const uint8_t code = codes[at++];
      if (code < cfp::kDeltaCount) {
        value += deltas_[code];
        *out++ = value;
        --count;
      } else if (code == cfp::kFullValue) {
        const uint32_t u =
            static_cast<uint32_t>(codes[at]) | static_cast<uint32_t>(codes[at + 1]) << 8 |
            static_cast<uint32_t>(codes[at + 2]) << 16 | static_cast<uint32_t>(codes[at + 3]) << 24;
        std::memcpy(&value, &u, 4);
        at += 4;
        *out++ = value;
        --count;
      } else {
        repeats = static_cast<size_t>(codes[at] | (codes[at + 1] << 8)) + 1;
        at += 2;
      }
    }
  }

  std::span<const uint8_t> bytes_;
  std::vector<TChannelRef> refs_;
  const TSkeletonList& skeletons_;
  int skeleton_;
  std::vector<TRunState> states_;  // block b of channel c at c * blockCount() + b
  float deltas_[cfp::kDeltaCount];
};

}  // namespace

const char* TAnimation::decodeSamples(std::span<const uint8_t> bytes, int count,
                                      const TSkeletonList& skeletons, int skeleton) {
  std::vector<TChannelRef> refs;
  refs.reserve(3 * static_cast<size_t>(channels.translatedCount) +
               4 * static_cast<size_t>(channels.rotatedCount));
  for (int component = 0; component < 3; ++component) {
    for (int j = 0; j < channels.translatedCount; ++j)
      refs.push_back({component, channels.translated[j]});
  }
  for (int component = 0; component < 4; ++component) {
    for (int j = 0; j < channels.rotatedCount; ++j)
      refs.push_back({3 + component, channels.rotated[j]});
  }
  if (refs.size() > TSampleStream::kMaxChannels) return animation_messages::kCfpLength;
  TSampleStream stream(bytes, std::move(refs), count, skeletons, skeleton);
  if (const char* message = stream.check()) return message;
  if (frameSink) {
    frameSink->take(stream);
    return nullptr;
  }
  TPose* poses[TCfpFrames::kBlockFrames];
  for (int block = 0; block < stream.blockCount(); ++block) {
    const int first = block * TCfpFrames::kBlockFrames;
    const int n = std::min(TCfpFrames::kBlockFrames, count - first);
    for (int i = 0; i < n; ++i) poses[i] = frame(first + i);
    stream.fill(block, poses, n);
  }
  return nullptr;
}

void TAnimation::encodeCfp(std::vector<uint8_t>& out) {
  out.clear();
  const int count = bounce ? length / (2 * kFrameMs) : length / kFrameMs;
  if (count <= 0) return;
  const bool firstFrameOnly = kind == kStaticPose || kind == kKeyframes || kind == kKeyframeClip;

  auto sample = [&](int f, int type, int joint) -> float {
    const TPose* pose = frame(firstFrameOnly ? 0 : f);
    if (!pose) return 0.0f;
    const float* channel = pose->channel(type, joint);
    return channel ? *channel : 0.0f;
  };

  auto encodeRun = [&](int type, int joint) {
    float previous = sample(0, type, joint);
    out.push_back(cfp::kFullValue);
    putFloat(out, previous);
    int repeats = 0;
    for (int f = 1; f < count; ++f) {
      const float v = sample(f, type, joint);
      const bool same =
          std::fabs(static_cast<double>(v) - static_cast<double>(previous)) < cfp::kSameValue;
      if (same) {
        ++repeats;
        // One code covers at most kMaxRepeatCount + 1 samples: a longer run is split.
        if (repeats == cfp::kMaxRepeatCount + 1) {
          putRepeat(out, cfp::kMaxRepeatCount);
          repeats = 0;
        }
      }
      if (repeats > 0 && (!same || f == count - 1)) {
        putRepeat(out, repeats - 1);
        repeats = 0;
      }
      if (same) continue;
      // previous is the value a reader rebuilds, so a delta's error never carries over.
      const int code = cfp::deltaCode(v - previous);
      if (code >= 0) {
        out.push_back(static_cast<uint8_t>(code));
        previous += cfp::delta(code);
      } else {
        out.push_back(cfp::kFullValue);
        putFloat(out, v);
        previous = v;
      }
    }
  };

  for (int component = 0; component < 3; ++component) {
    for (int j = 0; j < channels.translatedCount; ++j) encodeRun(component, channels.translated[j]);
  }
  for (int component = 0; component < 4; ++component) {
    for (int j = 0; j < channels.rotatedCount; ++j) encodeRun(3 + component, channels.rotated[j]);
  }
}

bool TAnimation::encodeCfp(const std::string& path) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  encodeCfp(bytes);
  if (!platform::writeFileAtomic(path, bytes.data(), bytes.size())) return false;
  unchanged = true;
  return true;
}
