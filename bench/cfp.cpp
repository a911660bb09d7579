// CFP decode and encode throughput in MB/s of CFP bytes, each against a baseline loop that
// only reads every code byte and skips its payload. The "ratio" counter is the measured
// operation's CPU time over the baseline's, both measured in the same iterations. Decoding runs on
// a skill of 2000 frames and on one of 10 000, whose poses no longer fit the caches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "animation/Animation.h"
#include "animation/Cfp.h"
#include "model/Skeleton.h"

namespace {

using TClock = TCpuClock;

// Joint numbers are cast to uint8_t in makeAnimation, so a count above 256 would wrap and name the
// wrong joints.
constexpr int kBones = 29;
constexpr int kFrames = 2000;
constexpr int kLongFrames = 10000;

// Built on the first call and kept until the process ends. makeAnimation makes that call during
// set-up, so the building stays out of the timed loops.
TSkeletonList& skeletons() {
  static TSkeletonList* list = [] {
    auto* l = new TSkeletonList;
    TContainerSkeleton s;
    s.name = "bench";
    s.boneCount = kBones;
    for (int i = 0; i < kBones; ++i) {
      TContainerSkeleton::Bone b;
      b.name = "B" + std::to_string(i);
      // The root's parent is the text "NULL"; after it B1 hangs on B0, B2 on B1 and so on, one
      // chain of 29 bones.
      b.parent = i == 0 ? std::string("NULL") : "B" + std::to_string(i - 1);
      s.bones.push_back(b);
    }
    l->loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain);
    return l;
  }();
  return *list;
}

// A skill-like animation: every joint rotated, joints 0 and 1 translated; smooth motion
// with held stretches, so the stream mixes full values, deltas and repeats.
void makeAnimation(TAnimation& a, int frames = kFrames) {
  a.kind = TAnimation::kCfp;
  a.reset(frames);
  a.length = frames * TAnimation::kFrameMs;
  a.channels.clear();
  a.channels.addTranslated(0);
  a.channels.addTranslated(1);
  for (int j = 0; j < kBones; ++j) a.channels.addRotated(static_cast<uint8_t>(j));
  for (int f = 0; f < frames; ++f) {
    TPose& pose = *a.frame(f);
    // The rest pose supplies what is not set below: joint 1 has a translation channel but keeps
    // its rest value from frame to frame.
    skeletons().restPose(0, pose);
    // Every third block of 100 frames is held: frames 200 to 299 give (f / 100) % 3 == 2 and so t
    // = 200, then frame 300 jumps to t = 300.
    const bool held = (f / 100) % 3 == 2;
    const float t = held ? static_cast<float>((f / 100) * 100) : static_cast<float>(f);
    pose.setTranslation(0, TVector3{0.001f * t, 1.0f, 0.0f});
    for (int j = 0; j < kBones; ++j) {
      const float angle = 0.02f * t + 0.1f * static_cast<float>(j);
      pose.setRotation(j, TQuaternion{std::cos(angle), std::sin(angle), 0.0f, 0.0f});
    }
  }
}

// A full value takes 1 + 4 bytes, a repeat 1 + 2 and any other code a single byte, so full, delta,
// repeat is 9 bytes and counts 3. A payload cut short moves i past the end, which stops the loop
// without a read there.
size_t scanCodes(const std::vector<uint8_t>& bytes) {
  size_t codes = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t code = bytes[i++];
    if (code == cfp::kFullValue) {
      i += 4;
    } else if (code == cfp::kRepeat) {
      i += 2;
    }
    ++codes;
  }
  return codes;
}

double seconds(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// Both times are sums over the run, so the bytes are multiplied by the iterations too: 500 000
// bytes in 200 iterations are 100 MB, and 0.5 s for them gives 200 MB/s. A time of zero yields 0
// instead of a division by zero.
void report(benchmark::State& state, size_t bytes, double seconds, double baseline) {
  const double megabytes =
      static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["cfp_bytes"] = static_cast<double>(bytes);
  state.counters["MB_per_s"] = seconds > 0 ? megabytes / seconds : 0;
  state.counters["baseline_MB_per_s"] = baseline > 0 ? megabytes / baseline : 0;
  state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
}

void BM_CfpDecode(benchmark::State& state) {
  TAnimation source;
  makeAnimation(source, static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes;
  source.encodeCfp(bytes);
  TAnimation target;
  double decodeSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    benchmark::DoNotOptimize(scanCodes(bytes));
    baselineSeconds += seconds(start);

    // Set between the two timed spans, so copying the channels counts for neither.
    target.kind = TAnimation::kCfp;
    target.channels = source.channels;
    target.length = source.length;
    start = TClock::now();
    const char* message = target.decodeCfp(bytes, skeletons(), 0);
    const double elapsed = seconds(start);
    decodeSeconds += elapsed;
    // UseManualTime makes this the reported time, which leaves the baseline scan out of it.
    state.SetIterationTime(elapsed);
    if (message) state.SkipWithError(message);
  }
  report(state, bytes.size(), decodeSeconds, baselineSeconds);
}

void BM_CfpEncode(benchmark::State& state) {
  TAnimation source;
  makeAnimation(source);
  std::vector<uint8_t> bytes;
  // This first encoding gives the baseline its stream and the report its size; the timed ones
  // write to out, so bytes stays unchanged.
  source.encodeCfp(bytes);
  std::vector<uint8_t> out;
  double encodeSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    benchmark::DoNotOptimize(scanCodes(bytes));
    baselineSeconds += seconds(start);

    start = TClock::now();
    source.encodeCfp(out);
    const double elapsed = seconds(start);
    encodeSeconds += elapsed;
    state.SetIterationTime(elapsed);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes.size(), encodeSeconds, baselineSeconds);
}

BENCHMARK(BM_CfpDecode)
    ->Arg(kFrames)
    ->Arg(kLongFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfpEncode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
