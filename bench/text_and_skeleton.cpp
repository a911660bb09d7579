// Tokenizer throughput against a loop that only finds the line ends of the same text, and all
// bone transforms of a 42-bone skeleton against one rotation matrix and one product per bone
// without the walk of the skeleton. Every time is CPU time (TCpuClock); the ratios are of two
// loops timed in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "CpuClock.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"

namespace {

double seconds(TCpuClock::time_point start) {
  return std::chrono::duration<double>(TCpuClock::now() - start).count();
}

// About 10 MB of lines that look like the game's text files.
const std::string& sampleText() {
  static const std::string text = [] {
    std::string t;
    const char* lines[] = {"| 0.123456 -1.234567 2.345678 |\r\n",
                           "| 0.500000 0.500000 -0.500000 0.500000 |\r\n",
                           "L_ARM1\r\n",
                           "version 300\r\n",
                           "\tkey value with several words\r\n",
                           "\r\n"};
    // Whole lines are appended until the size reaches 10,000,000 bytes, so the text ends with a
    // complete line and may run slightly over.
    for (size_t i = 0; t.size() < 10 * 1000 * 1000; ++i) t += lines[i % 6];
    return t;
  }();
  return text;
}

void BM_FindLineEnds(benchmark::State& state) {
  const std::string& text = sampleText();
  for (auto _ : state) {
    const auto start = TCpuClock::now();
    TByteCursor cursor(text.data(), text.size());
    size_t lines = 0;
    for (int c; (c = cursor.get()) >= 0;) lines += c < 32 && c != '\t';
    benchmark::DoNotOptimize(lines);
    state.SetIterationTime(seconds(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindLineEnds)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Tokenize(benchmark::State& state) {
  const std::string& text = sampleText();
  TTokenLine line;
  for (auto _ : state) {
    const auto start = TCpuClock::now();
    TByteCursor cursor(text.data(), text.size());
    size_t tokens = 0;
    for (int n; (n = line.readLine(cursor, ' ')) >= 0;) tokens += static_cast<size_t>(n);
    benchmark::DoNotOptimize(tokens);
    state.SetIterationTime(seconds(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both loops in one run, reported as the tokenizer's time over the baseline's.
void BM_TokenizeRatio(benchmark::State& state) {
  const std::string& text = sampleText();
  TTokenLine line;
  double baseline = 0, tokenizer = 0;
  for (auto _ : state) {
    auto start = TCpuClock::now();
    TByteCursor a(text.data(), text.size());
    size_t lines = 0;
    for (int c; (c = a.get()) >= 0;) lines += c < 32 && c != '\t';
    benchmark::DoNotOptimize(lines);
    auto middle = TCpuClock::now();
    TByteCursor b(text.data(), text.size());
    size_t tokens = 0;
    for (int n; (n = line.readLine(b, ' ')) >= 0;) tokens += static_cast<size_t>(n);
    benchmark::DoNotOptimize(tokens);
    auto end = TCpuClock::now();
    baseline += std::chrono::duration<double>(middle - start).count();
    tokenizer += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["tokenize_over_line_ends"] = tokenizer / baseline;
  state.counters["tokenize_MB_per_s"] =
      static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1e6 / tokenizer;
}
BENCHMARK(BM_TokenizeRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Builds the text of a 42-bone skeleton; the bone count in the header must match the loop's bound.
std::string chainSkeleton() {
  std::string out = "// skeleton\r\nversion 300\r\nskeleton\r\nbones\r\n42\r\n";
  char block[512];
  for (int i = 0; i < 42; ++i) {
    // A tree of depth about seven: each bone hangs off the bone six before it.
    const int parent = i < 6 ? 0 : i - 6;
    // Bones 1 to 5 hang off B0 and bone 8 off B2, so the longest path is 41, 35, 29, 23, 17, 11,
    // 5, 0. Bone 1 alone has three more lines after props. The translation varies with the bone,
    // 1.0 0.2 -0.5 for bone 10, while the rotation is the same unit quaternion throughout: 0.01 +
    // 0.04 + 0.09 + 0.86 = 1.
    std::snprintf(block, sizeof block,
                  "B%d\r\n%s%d\r\nprops\r\n%s| %f 0.2 %f |\r\n| 0.1 0.2 0.3 0.927362 |\r\n"
                  "a\r\nb\r\nc\r\nd\r\ne\r\n",
                  i, i == 0 ? "NULL" : "B", i == 0 ? 0 : parent, i == 1 ? "x\r\nx\r\nx\r\n" : "",
                  0.1 * i, -0.05 * i);
    out.append(block);
  }
  return out;
}

void BM_AllBoneTransforms42(benchmark::State& state) {
  TSkeletonList list;
  const std::string text = chainSkeleton();
  if (list.loadTextSkeleton("/GameData/adult-skeleton.cmx",
                            reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr)) {
    state.SkipWithError("skeleton did not load");
    return;
  }
  TPose pose;
  list.restPose(0, pose);
  TBoneMatrixSet set;
  TMatrix4 placement;
  placement.rotateEuler(0, 30, 0);
  placement.translate(1, 0, 2);
  // Each iteration times kRounds of the baseline, then kRounds of the transforms: one call
  // is too short for the CPU clock alone.
  constexpr int kRounds = 1000;
  TMatrix4 products[42];
  double baseline = 0, transforms = 0;
  for (auto _ : state) {
    auto start = TCpuClock::now();
    for (int r = 0; r < kRounds; ++r) {
      for (int b = 0; b < 42; ++b) {
        products[b].setFromQuaternion(pose.rotation(b));
        products[b].applyAfter(placement);
      }
      benchmark::DoNotOptimize(products[41].m[12]);
    }
    baseline += seconds(start);

    start = TCpuClock::now();
    for (int r = 0; r < kRounds; ++r) {
      list.allBoneTransforms(set, 0, pose, true, &placement);
      benchmark::DoNotOptimize(set.bones[41].m[12]);
    }
    const double measured = seconds(start);
    transforms += measured;
    state.SetIterationTime(measured);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRounds);
  state.counters["ratio"] = baseline > 0 ? transforms / baseline : 0;
}
BENCHMARK(BM_AllBoneTransforms42)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
