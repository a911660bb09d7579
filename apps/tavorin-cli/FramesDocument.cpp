#include "FramesDocument.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "JsonWriter.h"
#include "animation/Animation.h"

namespace {

// Formatting the reals is nearly all the work of a long animation: its frames are written on
// this many threads at most, each taking a run of at least this many frames.
constexpr unsigned kMaxWriters = 8;
constexpr size_t kFramesPerWriter = 16;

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

void writePoses(std::string& text, const std::vector<const TPose*>& poses, size_t first,
                size_t end) {
  TJsonWriter json(text);
  for (size_t f = first; f < end; ++f) writePose(json, *poses[f]);
  json.flush();
}

}  // namespace

void cliWriteFrames(TJsonWriter& json, const TAnimation& animation) {
  // Keys in sorted order, as in the documents the JSON library builds.
  json.beginObject();
  json.key("frames").value(animation.frameCount);
  json.key("length").value(animation.length);
  json.key("poses").beginArray();
  // The frames are found here: finding one moves the store's remembered position.
  std::vector<const TPose*> poses;
  poses.reserve(static_cast<size_t>(std::max(animation.frameCount, 0)));
  for (int f = 0; f < animation.frameCount; ++f) poses.push_back(animation.frame(f));
  const size_t frames = poses.size();
  const unsigned writers =
      static_cast<unsigned>(std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()),
                                              kMaxWriters, frames / kFramesPerWriter + 1}));
  // Each writer has a run of frames and a text of its own; the runs are written in order.
  std::vector<std::string> runs(writers);
  const auto run = [&](unsigned w) {
    writePoses(runs[w], poses, frames * w / writers, frames * (w + 1) / writers);
  };
  std::vector<std::thread> helpers;
  unsigned started = 1;
  for (; started < writers; ++started) {
    try {
      helpers.emplace_back(run, started);
    } catch (const std::system_error&) {
      break;  // the runs not started are written here
    }
  }
  run(0);
  for (unsigned w = started; w < writers; ++w) run(w);
  for (std::thread& helper : helpers) helper.join();
  for (const std::string& text : runs) json.rawValues(text);
  json.endArray();
  json.endObject();
}
