#include "FramesDocument.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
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
// writes the texts out in order, formatting a unit itself whenever the next one to write is
// not taken yet.
constexpr unsigned kMaxHelpers = 7;
constexpr size_t kSlots = 16;

void writePose(TJsonWriter& json, const TPose& pose) {
  json.beginObject();
  json.key("rotations").beginArray();
  for (int b = 0; b < pose.boneCount(); ++b) {
    const TQuaternion& q = pose.rotation(b);
    const float values[4] = {q.w, q.x, q.y, q.z};
    json.reals(values, 4);
  }
  json.endArray();
  json.key("translations").beginArray();
  for (int b = 0; b < 2; ++b) {
    const TVector3& t = pose.translation(b);
    const float values[3] = {t.x, t.y, t.z};
    json.reals(values, 3);
  }
  json.endArray();
  json.endObject();
}

// Writes a unit's poses; scratch is the calling thread's own, to make poses in.
using TUnitWriter =
    std::function<void(size_t unit, TJsonWriter& json, std::vector<TPose>& scratch)>;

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
    std::vector<TPose> scratch;
    for (size_t unit = 0; unit < units_; ++unit) {
      bool mine = false;  // no helper has taken the unit: it is formatted here
      {
        std::unique_lock<std::mutex> lock(mutex_);
        mine = next_ == unit;
        if (mine) {
          ++next_;
        } else {
          formatted_.wait(lock, [&] { return ready_[unit % kSlots] == unit; });
        }
      }
      if (mine) format(unit, scratch);
      json.rawValues(texts_[unit % kSlots]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_[unit % kSlots] = kNone;
        written_ = unit + 1;
      }
      freed_.notify_all();
    }
    for (std::thread& helper : helpers) helper.join();
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void help() {
    std::vector<TPose> scratch;
    for (;;) {
      size_t unit = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A unit is taken when its slot's text has been written out.
        freed_.wait(lock, [&] { return next_ >= units_ || next_ < written_ + kSlots; });
        if (next_ >= units_) return;
        unit = next_++;
      }
      format(unit, scratch);
    }
  }

  // Formats the unit into its slot and marks it ready.
  void format(size_t unit, std::vector<TPose>& scratch) {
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
    formatted_.notify_all();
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
  TUnits(static_cast<size_t>(frames.blockCount()), [&frames](size_t unit, TJsonWriter& json,
                                                             std::vector<TPose>& scratch) {
    scratch.resize(TCfpFrames::kBlockFrames);
    const int n = frames.decodeBlock(static_cast<int>(unit), scratch.data());
    for (int i = 0; i < n; ++i) writePose(json, scratch[static_cast<size_t>(i)]);
  }).writeAll(json_);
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
  TUnits((poses.size() + kUnitFrames - 1) / kUnitFrames, [&poses](size_t unit, TJsonWriter& json,
                                                                  std::vector<TPose>&) {
    const size_t end = std::min(poses.size(), (unit + 1) * kUnitFrames);
    for (size_t f = unit * kUnitFrames; f < end; ++f) writePose(json, *poses[f]);
  }).writeAll(json);
  endDocument(json);
}
