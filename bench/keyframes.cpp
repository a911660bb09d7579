// Keyframe animation: playback of four keyframe figures per frame, and the conversion of
// keys into CFP frames. Each is measured against a baseline in the same iterations, and the
// "ratio" counter is the measured operation's CPU time over the baseline's:
// - playback (the figures' animations interpolated at the frame's time and shown) against
//   copying the same four poses into the figures;
// - convertToCfp of 30 keys over 3000 frames against copying 3000 poses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "animation/Animation.h"
#include "scene/Figure.h"

namespace {

using TClock = TCpuClock;

constexpr int kJoints = 29;
constexpr int kFigures = 4;

double seconds(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

TPose keyPose(int key, int time) {
  TPose pose;
  pose.setBoneCount(kJoints);
  pose.setTranslation(0, TVector3{0.01f * static_cast<float>(key), 0, 0});
  pose.setTranslation(1, TVector3{0, 0.95f, 0});
  for (int j = 0; j < kJoints; ++j) {
    const float angle = 0.3f * static_cast<float>(key) + 0.05f * static_cast<float>(j);
    pose.setRotation(j, TQuaternion{std::cos(angle), 0, std::sin(angle), 0});
  }
  pose.owner[0] = time;
  return pose;
}

// `keys` keys spread evenly over `frames` frames, the last at frames - 1.
void makeKeys(TAnimation& a, int keys, int frames) {
  a.kind = TAnimation::kKeyframes;
  a.reset(keys);
  a.length = frames * TAnimation::kFrameMs;
  for (int k = 0; k < keys; ++k) {
    const int time = k == keys - 1 ? frames - 1 : k * (frames - 1) / (keys - 1);
    *a.frame(k) = keyPose(k, time);
  }
}

// rounds: how many times each iteration ran both loops.
void report(benchmark::State& state, double measured, double baseline, int rounds = 1) {
  state.counters["baseline_ms"] =
      baseline * 1e3 / static_cast<double>(std::max<int64_t>(state.iterations(), 1) * rounds);
  state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
}

void BM_PlaybackOfFourKeyframeFigures(benchmark::State& state) {
  TFigureSet figures(true);
  for (int i = 0; i < kFigures; ++i) makeKeys(figures.figure(i)->animation, 8, 300);
  // The baseline's poses: what the figures show at some frame.
  std::vector<TPose> shown(kFigures);
  figures.advanceAnimations(1234);
  for (int i = 0; i < kFigures; ++i) shown[static_cast<size_t>(i)] = figures.figure(i)->pose;
  // Each iteration times kRounds frames of each, a frame being too short for the CPU clock;
  // the reported time is of those kRounds frames.
  constexpr int kRounds = 100;
  double playback = 0, baseline = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kFigures; ++i) {
        figures.figure(i)->pose.copy(shown[static_cast<size_t>(i)], true);
      }
      benchmark::DoNotOptimize(figures.figure(3)->pose.rotation(5));
    }
    baseline += seconds(start);

    start = TClock::now();
    for (int r = 0; r < kRounds; ++r) {
      figures.advanceAnimations(TAnimation::kFrameMs);
      benchmark::DoNotOptimize(figures.figure(3)->pose.rotation(5));
    }
    const double elapsed = seconds(start);
    playback += elapsed;
    state.SetIterationTime(elapsed);
  }
  report(state, playback, baseline, kRounds);
}

void BM_ConvertToCfp(benchmark::State& state) {
  constexpr int kFrames = 3000;
  TAnimation keys;
  makeKeys(keys, 30, kFrames);
  TFrameStore source, copy;
  source.addFrames(kFrames);
  copy.addFrames(kFrames);
  for (int f = 0; f < kFrames; ++f) *source.frame(f) = keyPose(f % 30, f);
  TAnimation work;
  double convert = 0, baseline = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    for (int f = 0; f < kFrames; ++f) copy.frame(f)->copy(*source.frame(f), true);
    benchmark::DoNotOptimize(copy.frame(kFrames - 1)->rotation(3));
    baseline += seconds(start);

    state.PauseTiming();
    work.kind = TAnimation::kKeyframes;
    work.reset(30);
    work.length = keys.length;
    for (int k = 0; k < 30; ++k) *work.frame(k) = *keys.frame(k);
    state.ResumeTiming();
    start = TClock::now();
    const char* message = work.convertToCfp();
    const double elapsed = seconds(start);
    convert += elapsed;
    state.SetIterationTime(elapsed);
    if (message) state.SkipWithError(message);
  }
  report(state, convert, baseline);
}

BENCHMARK(BM_PlaybackOfFourKeyframeFigures)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertToCfp)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
