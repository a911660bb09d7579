#include "FramesDocument.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "JsonWriter.h"

namespace {

// Formatting the reals is nearly all the work of a long animation. The frames are cut into
// units of this many, copied into a ring of kSlots slots that are reused; helper threads (at
// most kMaxHelpers) format the units, and the writing thread writes them out in order,
// formatting a unit itself whenever the next one to write is not taken yet.
constexpr size_t kUnitFrames = 64;
constexpr unsigned kMaxHelpers = 7;
constexpr size_t kSlots = 32;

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

}  // namespace

class TFramesWriter::TUnits {
 public:
  TUnits(TJsonWriter& json, size_t frames) : json_(json) {
    const size_t units = (frames + kUnitFrames - 1) / kUnitFrames;
    const unsigned wanted = static_cast<unsigned>(std::min<size_t>(
        {std::max(1u, std::thread::hardware_concurrency()) - 1, kMaxHelpers, units - 1}));
    for (unsigned h = 0; units > 1 && h < wanted; ++h) {
      try {
        helpers_.emplace_back([this] { help(); });
      } catch (const std::system_error&) {
        break;  // the units are formatted by fewer threads
      }
    }
  }

  ~TUnits() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    filled_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  // Takes the poses (in order), filling units; a full unit goes to the helpers.
  void add(const TPose* poses, size_t count) {
    while (count > 0) {
      TSlot& slot = slots_[filledUnits_ % kSlots];
      if (filling_ == 0) {
        // The unit that had the slot before must be written out first.
        if (filledUnits_ >= kSlots) writeReady(filledUnits_ - kSlots + 1);
        slot.poses.resize(kUnitFrames);
      }
      const size_t n = std::min(count, kUnitFrames - filling_);
      std::copy(poses, poses + n, slot.poses.begin() + static_cast<std::ptrdiff_t>(filling_));
      filling_ += n;
      slot.used = filling_;
      poses += n;
      count -= n;
      if (filling_ == kUnitFrames) fill();
    }
  }

  // Writes the units formatted so far that come next in order.
  void writeFormatted() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (writtenUnits_ >= filledUnits_ || !slots_[writtenUnits_ % kSlots].formatted) return;
      }
      writeNext();
    }
  }

  // Writes every unit out, the last one (when not full) too.
  void end() {
    if (filling_ > 0) fill();
    writeReady(filledUnits_);
  }

 private:
  struct TSlot {
    std::vector<TPose> poses;  // kUnitFrames once the slot is first used
    size_t used = 0;           // poses of the unit
    std::string text;
    bool formatted = false;
  };

  // The unit being filled is complete: helpers may take it.
  void fill() {
    filling_ = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++filledUnits_;
    }
    filled_.notify_one();
  }

  void help() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      filled_.wait(lock, [&] { return ended_ || takenUnits_ < filledUnits_; });
      if (takenUnits_ >= filledUnits_) return;
      const size_t unit = takenUnits_++;
      lock.unlock();
      format(unit);
    }
  }

  void format(size_t unit) {
    TSlot& slot = slots_[unit % kSlots];
    slot.text.clear();
    {
      TJsonWriter json(slot.text);
      for (size_t f = 0; f < slot.used; ++f) writePose(json, slot.poses[f]);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.formatted = true;
    }
    formatted_.notify_all();
  }

  // Writes the units up to (not including) end, waiting for them or formatting them here.
  void writeReady(size_t end) {
    while (writtenUnits_ < end) {
      bool mine = false;  // no helper has taken the unit: it is formatted here
      {
        std::unique_lock<std::mutex> lock(mutex_);
        mine = takenUnits_ == writtenUnits_;
        if (mine) {
          ++takenUnits_;
        } else {
          formatted_.wait(lock, [&] { return slots_[writtenUnits_ % kSlots].formatted; });
        }
      }
      if (mine) format(writtenUnits_);
      writeNext();
    }
  }

  // Writes the next unit, which is formatted, and frees its slot.
  void writeNext() {
    TSlot& slot = slots_[writtenUnits_ % kSlots];
    json_.rawValues(slot.text);
    std::lock_guard<std::mutex> lock(mutex_);
    slot.formatted = false;
    slot.used = 0;
    ++writtenUnits_;
  }

  TJsonWriter& json_;
  TSlot slots_[kSlots];
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable filled_, formatted_;
  // Units are numbered in frame order; unit u lives in slot u % kSlots.
  size_t filling_ = 0;       // poses in the unit being filled (by the decoding thread)
  size_t filledUnits_ = 0;   // units complete and ready to format
  size_t takenUnits_ = 0;    // units a thread has begun to format
  size_t writtenUnits_ = 0;  // units written out (by the writing thread only)
  bool ended_ = false;
};

TFramesWriter::TFramesWriter(TJsonWriter& json) : json_(json) {}

TFramesWriter::~TFramesWriter() = default;

void TFramesWriter::start(int frames, int length) {
  begun_ = true;
  // Keys in sorted order, as in the documents the JSON library builds.
  json_.beginObject();
  json_.key("frames").value(frames);
  json_.key("length").value(length);
  json_.key("poses").beginArray();
  if (frames > 0) units_ = std::make_unique<TUnits>(json_, static_cast<size_t>(frames));
}

void TFramesWriter::begin(int frames) {
  start(frames, frames * TAnimation::kFrameMs);
}

void TFramesWriter::frames(int, const TPose* poses, int count) {
  if (!units_ || count <= 0) return;
  units_->add(poses, static_cast<size_t>(count));
  // Whatever the helpers have done is written while the decoder goes on.
  units_->writeFormatted();
}

void TFramesWriter::finish(const TAnimation& animation) {
  if (!begun_) {
    start(animation.frameCount, animation.length);
    // The frames are found in order here: finding one moves the store's remembered position.
    for (int f = 0; units_ && f < animation.frameCount; ++f) {
      units_->add(animation.frame(f), 1);
      if ((f + 1) % kUnitFrames == 0) units_->writeFormatted();
    }
  }
  if (units_) units_->end();
  units_.reset();
  json_.endArray();
  json_.endObject();
}

void cliWriteFrames(TJsonWriter& json, const TAnimation& animation) {
  TFramesWriter(json).finish(animation);
}
