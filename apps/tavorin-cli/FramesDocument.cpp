#include "FramesDocument.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "JsonWriter.h"

namespace {

// Formatting the reals is nearly all the work of a long animation. The frames are cut into
// units; helper threads (at most kMaxHelpers) each take the next unit, make its poses and
// format them into one of a ring of kSlots texts, which are reused, and the writing thread
// writes the texts out in order, formatting the first unit nobody has taken whenever the next
// one to write is not done yet.
constexpr unsigned kMaxHelpers = 7;
constexpr size_t kSlots = 32;

// The text of each real of the last pose a thread wrote, by its place in the pose: held
// stretches of an animation repeat their values frame after frame, and a real with the bits
// of the one before in its place is copied from the text written for that one.
class TPoseTexts {
 public:
  void write(TJsonWriter& json, const TPose& pose) {
    size_t at = 0;  // the real's place in the pose
    json.beginObject();
    json.key("rotations").beginArray();
    for (int b = 0; b < pose.boneCount(); ++b) {
      const TQuaternion& q = pose.rotation(b);
      const float values[4] = {q.w, q.x, q.y, q.z};
      reals(json, values, 4, at);
    }
    json.endArray();
    json.key("translations").beginArray();
    for (int b = 0; b < 2; ++b) {
      const TVector3& t = pose.translation(b);
      const float values[3] = {t.x, t.y, t.z};
      reals(json, values, 3, at);
    }
    json.endArray();
    json.endObject();
  }

 private:
  static constexpr size_t kPlaces = 4 * kMaxBones + 6;
  struct TText {
    uint32_t bits = 0;
    uint8_t length = 0;  // 0: nothing written in this place yet
    char text[kJsonRealRoom];
  };

  void reals(TJsonWriter& json, const float* values, int count, size_t& at) {
    json.beginArray();
    for (int i = 0; i < count; ++i, ++at) {
      TText& last = texts_[at];
      uint32_t bits = 0;
      std::memcpy(&bits, values + i, sizeof bits);
      if (last.length == 0 || last.bits != bits) {
        last.bits = bits;
        last.length = static_cast<uint8_t>(jsonReal(values[i], last.text) - last.text);
      }
      json.rawReal(last.text, last.length);
    }
    json.endArray();
  }

  TText texts_[kPlaces];
};

// What a thread keeps between the units it writes: poses to make a unit's poses in, and the
// texts of the last pose it wrote.
struct TScratch {
  std::vector<TPose> poses;
  TPoseTexts texts;
};

// Writes a unit's poses with the calling thread's scratch.
using TUnitWriter = std::function<void(size_t unit, TJsonWriter& json, TScratch& scratch)>;

class TUnits {
 public:
  TUnits(size_t units, TUnitWriter writeUnit) : units_(units), writeUnit_(std::move(writeUnit)) {
    for (size_t& unit : ready_) unit = kNone;
  }

  // Writes every unit, in order, as values of the writer's current array.
  void writeAll(TJsonWriter& json) {
    if (units_ == 0) return;
    std::vector<std::thread> helpers;
    const unsigned wanted = static_cast<unsigned>(std::min<size_t>(
        {std::max(1u, std::thread::hardware_concurrency()) - 1, kMaxHelpers, units_ - 1}));
    for (unsigned h = 0; h < wanted; ++h) {
      try {
        helpers.emplace_back([this] { help(); });
      } catch (const std::system_error&) {
        break;  // the units are formatted by fewer threads
      }
    }
    auto scratch = std::make_unique<TScratch>();
    for (size_t unit = 0; unit < units_; ++unit) {
      for (;;) {
        // While a helper formats the next unit to write, this thread formats the first one
        // nobody has taken (when its slot is free) rather than wait.
        size_t take = kNone;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (ready_[unit % kSlots] == unit) break;
          if (next_ < units_ && next_ < written_ + kSlots) {
            take = next_++;
          } else {
            formatted_.wait(lock, [&] { return ready_[unit % kSlots] == unit; });
            break;
          }
        }
        format(take, *scratch);
      }
      json.rawValues(texts_[unit % kSlots]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_[unit % kSlots] = kNone;
        written_ = unit + 1;
      }
      freed_.notify_one();  // one slot is free: one helper may go on
    }
    // Helpers that wait for a free slot learn that every unit is taken.
    freed_.notify_all();
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void help() {
    auto scratch = std::make_unique<TScratch>();
    for (;;) {
      size_t unit = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A unit is taken when its slot's text has been written out.
        freed_.wait(lock, [&] { return next_ >= units_ || next_ < written_ + kSlots; });
        if (next_ >= units_) return;
        unit = next_++;
      }
      format(unit, *scratch);
    }
  }

  // Formats the unit into its slot and marks it ready.
  void format(size_t unit, TScratch& scratch) {
    std::string& text = texts_[unit % kSlots];
    text.clear();
    {
      TJsonWriter json(text);
      writeUnit_(unit, json, scratch);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_[unit % kSlots] = unit;
    }
    formatted_.notify_one();  // only the writing thread waits for it
  }

  const size_t units_;
  const TUnitWriter writeUnit_;
  std::string texts_[kSlots];
  std::mutex mutex_;
  std::condition_variable formatted_, freed_;
  size_t ready_[kSlots];  // the unit each slot holds formatted, else kNone
  size_t next_ = 0;       // the first unit no thread has taken
  size_t written_ = 0;    // units written out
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
  const auto writeBlock = [&frames](size_t unit, TJsonWriter& json, TScratch& scratch) {
    scratch.poses.resize(TCfpFrames::kBlockFrames);
    const int n = frames.decodeBlock(static_cast<int>(unit), scratch.poses.data());
    for (int i = 0; i < n; ++i) scratch.texts.write(json, scratch.poses[static_cast<size_t>(i)]);
  };
  TUnits(static_cast<size_t>(frames.blockCount()), writeBlock).writeAll(json_);
  endDocument(json_);
}

void TFramesWriter::finish(const TAnimation& animation) {
  if (!begun_) cliWriteFrames(json_, animation);
}

void cliWriteFrames(TJsonWriter& json, const TAnimation& animation) {
  beginDocument(json, animation.frameCount, animation.length);
  // The frames are found here: finding one moves the store's remembered position.
  std::vector<const TPose*> poses;
  poses.reserve(static_cast<size_t>(std::max(animation.frameCount, 0)));
  for (int f = 0; f < animation.frameCount; ++f) poses.push_back(animation.frame(f));
  constexpr size_t kUnitFrames = 64;
  const auto writeFrames = [&poses](size_t unit, TJsonWriter& json, TScratch& scratch) {
    const size_t end = std::min(poses.size(), (unit + 1) * kUnitFrames);
    for (size_t f = unit * kUnitFrames; f < end; ++f) scratch.texts.write(json, *poses[f]);
  };
  TUnits((poses.size() + kUnitFrames - 1) / kUnitFrames, writeFrames).writeAll(json);
  endDocument(json);
}
