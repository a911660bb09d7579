#include "FramesDocument.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "JsonWriter.h"

namespace {

// Formatting the reals is nearly all the work of a long animation. The frames are cut into
// units of kUnitFrames; helper threads (at most kMaxHelpers) each take the next unit, make its
// poses and write their text into a slot of their own, and the writing thread writes the
// units out in order, formatting the first unit nobody has taken whenever the next one to
// write is not done yet.
constexpr unsigned kMaxHelpers = 7;
constexpr size_t kUnitFrames = TCfpFrames::kBlockFrames;

// The most characters a pose's text takes, with the comma before it: a real takes at most 15
// and its comma (or bracket), and 18 covers that with the brackets of the arrays around it.
constexpr size_t kPoseRoom = 40 + (4 * kMaxBones + 6) * 18;

// The text of each real of the last pose a thread wrote, by its place in the pose: held
// stretches of an animation repeat their values frame after frame, and a real with the bits
// of the one before in its place is copied from the text written for that one.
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
        last.length = static_cast<uint8_t>(jsonReal(values[i], last.text) - last.text);
      }
      // Only written: the text never reads the slot, whose pages are new to the process at
      // first, and a page read before it is written is mapped twice.
      std::memcpy(out, last.text, kJsonRealRoom);
      out += last.length;
    }
    *out++ = ']';
    return out;
  }

  TText texts_[kPlaces];
};

// What a thread keeps between the units it writes: poses to make a unit's poses in, and the
// texts of the last pose it wrote.
struct TScratch {
  TPose poses[kUnitFrames];
  TPoseTexts texts;
};

// The text of a unit, written into a slot.
class TUnitText {
 public:
  TUnitText(char* begin, TScratch& scratch) : begin_(begin), end_(begin), scratch_(scratch) {}

  TPose* poses() { return scratch_.poses; }
  // Adds the pose, after a comma when poses came before it.
  void add(const TPose& pose) {
    if (end_ != begin_) *end_++ = ',';
    end_ = scratch_.texts.write(end_, pose);
  }
  size_t length() const { return static_cast<size_t>(end_ - begin_); }

 private:
  char* begin_;
  char* end_;
  TScratch& scratch_;
};

// Writes the poses of a unit (at most kUnitFrames) into its text.
using TUnitWriter = std::function<void(size_t unit, TUnitText& text)>;

// A slot holds a unit's poses, each after a comma but the first, and the room the copy of the
// last real takes past its end.
constexpr size_t kSlotRoom = kUnitFrames * kPoseRoom + kJsonRealRoom;
// Slots of each thread: one to format a unit in while the others wait to be written, as the
// units are written in order and some take longer than others.
constexpr size_t kThreadSlots = 4;
// What of each slot is written through before the formatting: the text of a unit of poses
// of as many bones as a pose holds in itself, with reals of 11 characters.
constexpr size_t kSlotUsed = kUnitFrames * (40 + (4 * kInlineBones + 6) * 12);
// Each thread's slots lie apart from the others', in pages of their own page tables: threads
// writing into their slots for the first time do not wait on each other.
constexpr size_t kApart = size_t{1} << 21;
static_assert(kThreadSlots * kSlotRoom <= kApart && kSlotUsed <= kSlotRoom);

// Writes through the part of each slot that is likely to be used, making its pages the
// process's.
void writeThrough(char* slots) {
  for (size_t s = 0; s < kThreadSlots; ++s) std::memset(slots + s * kSlotRoom, 0, kSlotUsed);
}

// Work the helper threads share with the thread that hands it over.
class THelpedJob {
 public:
  virtual ~THelpedJob() = default;
  // The part of the work of helper h (from 0), with what the helper keeps: its scratch, and
  // its slots (kThreadSlots of kSlotRoom from slots), free again when help returns.
  virtual void help(size_t h, TScratch& scratch, char* slots) = 0;

 private:
  friend class THelpers;
  size_t running_ = 0;  // helpers running their part
};

// The threads that help format documents: started once, when a long document is first
// expected, and kept waiting for the next one until the process ends (threads started and
// ended for each document would take longer than the formatting of many documents). Each
// keeps its scratch and its slots, which it writes through once as it starts, while the
// document is read, so that their pages are the process's when the formatting begins; so
// are the slots kept for the writing thread.
class THelpers {
 public:
  // The helpers, started (without waiting for them) when they are not yet.
  static THelpers& started() {
    // Never destroyed: its threads wait on it until the process ends.
    static THelpers* const helpers = new THelpers;
    return *helpers;
  }

  // The helpers there are (some may not have started yet).
  size_t count() const { return count_; }

  // Every helper that is free runs its part of the job; retire waits until none runs it and
  // none begins it after.
  void post(THelpedJob& job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++posted_;
    }
    wake_.notify_all();
  }
  void retire(THelpedJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job_ == &job) job_ = nullptr;
    idle_.wait(lock, [&] { return job.running_ == 0; });
  }

  // The slots kept for the writing thread, when they are ready and no other writing thread
  // has them; else nullptr. Given back with giveBack.
  char* writerSlots() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writerSlotsReady_ || writerSlotsTaken_) return nullptr;
    writerSlotsTaken_ = true;
    return region(count_);
  }
  void giveBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    writerSlotsTaken_ = false;
  }

 private:
  THelpers()
      : count_(
            std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()) - 1, kMaxHelpers)),
        slots_(std::make_unique_for_overwrite<char[]>((count_ + 2) * kApart)) {
    // One thread starts the others, and the thread that wants them goes on at once.
    try {
      std::thread([this] {
        for (size_t h = 0; h < count_; ++h) {
          try {
            std::thread([this, h] { run(h); }).detach();
          } catch (const std::system_error&) {
            break;  // fewer helpers, which the jobs do not wait for
          }
        }
        writeThrough(region(count_));
        std::lock_guard<std::mutex> lock(mutex_);
        writerSlotsReady_ = true;
      }).detach();
    } catch (const std::system_error&) {
      // No helpers: the jobs are done by the threads that hand them over.
    }
  }

  // Helper h's slots, or the writing thread's for count_.
  char* region(size_t h) const {
    char* const base = slots_.get() + (kApart - reinterpret_cast<uintptr_t>(slots_.get()) % kApart);
    return base + h * kApart;
  }

  void run(size_t h) {
    char* const slots = region(h);
    writeThrough(slots);
    TScratch scratch;
    uint64_t seen = 0;  // the last job this helper took
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return job_ && posted_ != seen; });
      seen = posted_;
      THelpedJob* job = job_;
      ++job->running_;
      lock.unlock();
      job->help(h, scratch, slots);
      lock.lock();
      if (--job->running_ == 0) idle_.notify_all();
    }
  }

  const size_t count_;
  const std::unique_ptr<char[]> slots_;  // the regions of kApart, from a multiple of it
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  THelpedJob* job_ = nullptr;
  uint64_t posted_ = 0;  // jobs posted so far
  bool writerSlotsReady_ = false, writerSlotsTaken_ = false;
};

class TUnits final : public THelpedJob {
 public:
  TUnits(size_t units, TUnitWriter writeUnit)
      : units_(units), writeUnit_(std::move(writeUnit)), done_(units) {}

  // Writes every unit, in order, as values of the writer's current array.
  void writeAll(TJsonWriter& json) {
    if (units_ == 0) return;
    THelpers* helpers = units_ > 1 ? &THelpers::started() : nullptr;
    // This thread's slots, and places for those of the helpers that may take a unit.
    workers_ = std::vector<TWorker>(1 + (helpers ? std::min(helpers->count(), units_ - 1) : 0));
    char* const kept = helpers ? helpers->writerSlots() : nullptr;
    const auto own =
        kept ? nullptr : std::make_unique_for_overwrite<char[]>(kThreadSlots * kSlotRoom);
    TWorker& self = workers_[0];
    self.slots = kept ? kept : own.get();
    if (workers_.size() > 1) helpers->post(*this);
    TScratch scratch;
    for (size_t unit = 0; unit < units_; ++unit) {
      for (;;) {
        // While a helper formats the next unit to write, this thread formats the first one
        // nobody has taken (when it has a free slot) rather than wait.
        size_t take = kNone;
        int slot = -1;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_[unit].worker >= 0) break;
          slot = self.freeSlot();
          if (next_ < units_ && slot >= 0) {
            take = next_++;
            self.held[slot] = true;
          } else {
            formatted_.wait(lock, [&] { return done_[unit].worker >= 0; });
            break;
          }
        }
        format(take, self, slot, scratch);
      }
      TDone done;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done = done_[unit];
      }
      TWorker& owner = workers_[static_cast<size_t>(done.worker)];
      json.rawValues({owner.slots + static_cast<size_t>(done.slot) * kSlotRoom, done.length});
      {
        std::lock_guard<std::mutex> lock(mutex_);
        owner.held[done.slot] = false;
      }
      owner.freed.notify_one();  // the slot is free: its helper may go on
    }
    if (workers_.size() > 1) helpers->retire(*this);
    if (kept) helpers->giveBack();
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  struct TWorker {
    char* slots = nullptr;         // kThreadSlots of kSlotRoom
    bool held[kThreadSlots] = {};  // holding a text not yet written out
    std::condition_variable freed;
    int freeSlot() const {
      for (size_t s = 0; s < kThreadSlots; ++s) {
        if (!held[s]) return static_cast<int>(s);
      }
      return -1;
    }
    bool holds() const {
      return std::any_of(std::begin(held), std::end(held), [](bool h) { return h; });
    }
  };
  // A unit formatted: the thread and slot of its text.
  struct TDone {
    int worker = -1;
    int slot = 0;
    size_t length = 0;
  };

  void help(size_t h, TScratch& scratch, char* slots) override {
    if (h + 1 >= workers_.size()) return;
    TWorker& worker = workers_[h + 1];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      worker.slots = slots;
    }
    for (;;) {
      size_t unit = 0;
      int slot = -1;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        worker.freed.wait(lock, [&] { return next_ >= units_ || worker.freeSlot() >= 0; });
        if (next_ >= units_) {
          // The slots are the helper's own: they are left once their texts are written out.
          worker.freed.wait(lock, [&] { return !worker.holds(); });
          return;
        }
        unit = next_++;
        slot = worker.freeSlot();
        worker.held[slot] = true;
      }
      format(unit, worker, slot, scratch);
    }
  }

  // Formats the unit into the worker's slot and marks it done.
  void format(size_t unit, TWorker& worker, int slot, TScratch& scratch) {
    TUnitText text(worker.slots + static_cast<size_t>(slot) * kSlotRoom, scratch);
    writeUnit_(unit, text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[unit] = {static_cast<int>(&worker - workers_.data()), slot, text.length()};
    }
    formatted_.notify_one();  // only the writing thread waits for it
  }

  const size_t units_;
  const TUnitWriter writeUnit_;
  std::vector<TWorker> workers_;  // this thread's first, then the helpers'
  std::mutex mutex_;
  std::condition_variable formatted_;
  std::vector<TDone> done_;
  size_t next_ = 0;  // the first unit no thread has taken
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

void TFramesWriter::expect(int frames) {
  // The helpers start while the frames are read.
  if (frames > static_cast<int>(kUnitFrames)) THelpers::started();
}

void TFramesWriter::take(const TCfpFrames& frames) {
  begun_ = true;
  beginDocument(json_, frames.frameCount(), frames.frameCount() * TAnimation::kFrameMs);
  const auto writeBlock = [&frames](size_t unit, TUnitText& text) {
    const int n = frames.decodeBlock(static_cast<int>(unit), text.poses());
    for (int i = 0; i < n; ++i) text.add(text.poses()[i]);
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
  const auto writeFrames = [&poses](size_t unit, TUnitText& text) {
    const size_t end = std::min(poses.size(), (unit + 1) * kUnitFrames);
    for (size_t f = unit * kUnitFrames; f < end; ++f) text.add(*poses[f]);
  };
  TUnits((poses.size() + kUnitFrames - 1) / kUnitFrames, writeFrames).writeAll(json);
  endDocument(json);
}
