#include "FramesDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "JsonWriter.h"

namespace {

// Formatting the reals is nearly all the work of a long animation. The frames go in units of
// kUnitFrames: the poses of a unit are made, their text written into one buffer, and the
// buffer handed to the JSON writer whole.
constexpr size_t kUnitFrames = TCfpFrames::kBlockFrames;

// The most characters a pose's text takes, with the comma before it: a real takes at most 15
// and its comma (or bracket), and 18 covers that with the brackets of the arrays around it.
constexpr size_t kPoseRoom = 40 + (4 * kMaxBones + 6) * 18;

// The text of each real of the last pose written, by its place in the pose: held stretches of
// an animation repeat their values frame after frame, and a real with the bits of the one
// before in its place is copied from the text written for that one.
class TPoseTexts {
 public:
  // Writes the pose's object at out, which has room for kPoseRoom characters and
  // kJsonRealRoom more; returns the end.
  char* write(char* out, const TPose& pose) {
    size_t at = 0;  // the real's place in the pose
    out = put(out, "{\"rotations\":[");
    for (int b = 0; b < pose.boneCount(); ++b) {
      const TQuaternion& q = pose.rotation(b);
      const float values[4] = {q.w, q.x, q.y, q.z};
      if (b > 0) *out++ = ',';
      out = reals(out, values, 4, at);
    }
    out = put(out, "],\"translations\":[");
    for (int b = 0; b < 2; ++b) {
      const TVector3& t = pose.translation(b);
      const float values[3] = {t.x, t.y, t.z};
      if (b > 0) *out++ = ',';
      out = reals(out, values, 3, at);
    }
    return put(out, "]}");
  }

 private:
  static constexpr size_t kPlaces = 4 * kMaxBones + 6;
  struct TText {
    uint32_t bits = 0;
    uint8_t length = 0;  // 0: nothing written in this place yet
    char text[32];       // the room jsonReal may use
  };

  template <size_t N>
  static char* put(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
  }

  char* reals(char* out, const float* values, int count, size_t& at) {
    *out++ = '[';
    for (int i = 0; i < count; ++i, ++at) {
      if (i > 0) *out++ = ',';
      TText& last = texts_[at];
      uint32_t bits = 0;
      std::memcpy(&bits, values + i, sizeof bits);
      if (last.length == 0 || last.bits != bits) {
        last.bits = bits;
        TMemo& known = memo_[(bits * 2654435761u) >> (32 - kMemoBits)];
        if (known.length == 0 || known.bits != bits) {
          known.bits = bits;
          char text[32];
          known.length = static_cast<uint8_t>(jsonReal(values[i], text) - text);
          std::memcpy(known.text, text, kJsonRealRoom);
        }
        last.length = known.length;
        std::memcpy(last.text, known.text, kJsonRealRoom);
      }
      // The whole room is copied, which is quicker than the text's own length.
      std::memcpy(out, last.text, kJsonRealRoom);
      out += last.length;
    }
    *out++ = ']';
    return out;
  }

  TText texts_[kPlaces];
  // The texts of reals met before in any place, by their bits, each in the one slot a hash of
  // its bits gives: printing a real to its nine digits takes some 40 ns, a look-up a few, and
  // the values of an animation recur across its joints and frames.
  static constexpr int kMemoBits = 14;
  struct TMemo {
    uint32_t bits = 0;
    uint8_t length = 0;
    char text[kJsonRealRoom];
  };
  std::vector<TMemo> memo_ = std::vector<TMemo>(size_t{1} << kMemoBits);
};

// Writes the poses of the document in units, as values of the writer's current array.
class TUnitText {
 public:
  explicit TUnitText(TJsonWriter& json)
      : json_(json),
        poses_(kUnitFrames),
        text_(std::make_unique_for_overwrite<char[]>(kUnitFrames * kPoseRoom + kJsonRealRoom)),
        end_(text_.get()),
        texts_(std::make_unique<TPoseTexts>()) {}

  // Room for the poses of a unit.
  TPose* poses() { return poses_.data(); }
  // Adds the pose, after a comma when poses of the unit came before it.
  void add(const TPose& pose) {
    if (end_ != text_.get()) *end_++ = ',';
    end_ = texts_->write(end_, pose);
  }
  // Writes the unit's text out.
  void endUnit() {
    json_.rawValues({text_.get(), static_cast<size_t>(end_ - text_.get())});
    end_ = text_.get();
  }

 private:
  TJsonWriter& json_;
  std::vector<TPose> poses_;
  const std::unique_ptr<char[]> text_;
  char* end_;
  const std::unique_ptr<TPoseTexts> texts_;
};

// Keys in sorted order, as in the documents the JSON library builds.
void beginDocument(TJsonWriter& json, int frames, int length) {
  json.beginObject();
  json.key("frames").value(frames);
  json.key("length").value(length);
  json.key("poses").beginArray();
}

void endDocument(TJsonWriter& json) {
  json.endArray();
  json.endObject();
}

}  // namespace

void TFramesWriter::take(const TCfpFrames& frames) {
  begun_ = true;
  beginDocument(json_, frames.frameCount(), frames.frameCount() * TAnimation::kFrameMs);
  TUnitText text(json_);
  for (int block = 0; block < frames.blockCount(); ++block) {
    const int n = frames.decodeBlock(block, text.poses());
    for (int i = 0; i < n; ++i) text.add(text.poses()[i]);
    text.endUnit();
  }
  endDocument(json_);
}

void TFramesWriter::finish(const TAnimation& animation) {
  if (!begun_) cliWriteFrames(json_, animation);
}

void cliWriteFrames(TJsonWriter& json, const TAnimation& animation) {
  beginDocument(json, animation.frameCount, animation.length);
  TUnitText text(json);
  for (int f = 0; f < animation.frameCount; ++f) {
    text.add(*animation.frame(f));
    if ((f + 1) % static_cast<int>(kUnitFrames) == 0 || f + 1 == animation.frameCount) {
      text.endUnit();
    }
  }
  endDocument(json);
}
