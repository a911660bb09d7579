// Tokenizer throughput against a loop that only finds the line ends of the same text, and
// the cost of all bone transforms of a 42-bone skeleton.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"

namespace {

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
    TByteCursor cursor(text.data(), text.size());
    size_t lines = 0;
    // A negative value from get ends the loop. Control bytes other than tab are counted, so a line
    // ending in CR and LF adds two; the sum mainly gives the loop a result that must be computed.
    for (int c; (c = cursor.get()) >= 0;) lines += c < 32 && c != '\t';
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindLineEnds)->Unit(benchmark::kMillisecond);

void BM_Tokenize(benchmark::State& state) {
  const std::string& text = sampleText();
  TTokenLine line;
  for (auto _ : state) {
    TByteCursor cursor(text.data(), text.size());
    size_t tokens = 0;
    // A line with no tokens must not stop the loop, so 0 continues and only a negative return ends
    // it.
    for (int n; (n = line.readLine(cursor, ' ')) >= 0;) tokens += static_cast<size_t>(n);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

// Both loops in one run, reported as the tokenizer's time over the baseline's.
void BM_TokenizeRatio(benchmark::State& state) {
  const std::string& text = sampleText();
  TTokenLine line;
  double baseline = 0, tokenizer = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TByteCursor a(text.data(), text.size());
    size_t lines = 0;
    for (int c; (c = a.get()) >= 0;) lines += c < 32 && c != '\t';
    benchmark::DoNotOptimize(lines);
    // One reading ends the baseline and starts the tokenizer's time. Taking both in each iteration
    // lets a change in the machine's speed affect the two sums alike.
    auto middle = std::chrono::steady_clock::now();
    TByteCursor b(text.data(), text.size());
    size_t tokens = 0;
    for (int n; (n = line.readLine(b, ' ')) >= 0;) tokens += static_cast<size_t>(n);
    benchmark::DoNotOptimize(tokens);
    auto end = std::chrono::steady_clock::now();
    baseline += std::chrono::duration<double>(middle - start).count();
    tokenizer += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["tokenize_over_line_ends"] = tokenizer / baseline;
  // Bytes over all iterations, in millions, divided by the tokenizer's seconds alone: five passes
  // over 10 MB in 0.5 s give 100 MB/s.
  state.counters["tokenize_MB_per_s"] =
      static_cast<double>(state.iterations()) * static_cast<double>(text.size()) / 1e6 / tokenizer;
}
// The count is fixed at five, as each iteration goes through the whole text twice.
BENCHMARK(BM_TokenizeRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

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
  // A non-null result is taken as failure and ends the benchmark before the list is used.
  if (list.loadTextSkeleton("/GameData/adult-skeleton.cmx",
                            reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr)) {
    state.SkipWithError("skeleton did not load");
    return;
  }
  TPose pose;
  // Pose and placement are set up once, outside the loop, so only the transforms are timed.
  list.restPose(0, pose);
  TBoneMatrixSet set;
  TMatrix4 placement;
  placement.rotateEuler(0, 30, 0);
  placement.translate(1, 0, 2);
  for (auto _ : state) {
    list.allBoneTransforms(set, 0, pose, true, &placement);
    // Bone 41 is the last of the 42 and sits at the end of the longest parent path.
    benchmark::DoNotOptimize(set.bones[41].m[12]);
  }
  // One item is a whole skeleton, so the reported rate is skeletons per second, not bones.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AllBoneTransforms42);

}  // namespace
