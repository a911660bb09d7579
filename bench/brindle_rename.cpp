// Walking and renaming 50 000 resource files in 500 folders, against a baseline that walks the
// same tree and renames each file to a fixed new name without reading it. The "ratio" counter
// is the renamer's CPU time over the baseline's, both measured in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "platform/FileIO.h"
#include "renamer/FolderWalker.h"
#include "renamer/ResourceRenamer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putString(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// A texture resource as a package editor extracts it: the header, then some image data.
std::vector<uint8_t> textureResource(const std::string& name) {
  std::vector<uint8_t> out;
  putU32(out, 0xFFFF0001u);
  putU32(out, 0);
  putU32(out, 1);
  putU32(out, 0x1C4A276Cu);
  putString(out, "cImageData");
  putU32(out, 0x1C4A276Cu);
  putU32(out, 9);
  putString(out, "cSGResource");
  putU32(out, 0);
  putU32(out, 2);
  putString(out, name);
  out.resize(out.size() + 512, 0x5A);
  return out;
}

// The tree, made once for the whole run and removed at exit.
class TTree {
 public:
  TTree() {
    root_ = fs::temp_directory_path() / ("brindle-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = root_ / ("folder" + std::to_string(f));
      fs::create_directory(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::vector<uint8_t> bytes =
            textureResource("resource" + std::to_string(i) + "_txtr");
        std::ofstream out(folder / ("1C0532FA-" + std::to_string(i) + ".6tx"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
      }
    }
  }
  ~TTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

const TTree& tree() {
  static const TTree instance;
  return instance;
}

using TClock = TCpuClock;

double secondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_WalkAndRename(benchmark::State& state) {
  const std::string root = tree().root();
  double baselineSeconds = 0, renamerSeconds = 0;
  size_t renamed = 0;
  for (auto _ : state) {
    // Baseline: the same walk, each file renamed to a fixed new name.
    auto start = TClock::now();
    TFolderWalker walker;
    walker.walk(root);
    std::vector<std::pair<std::string, std::string>> moved;
    moved.reserve(static_cast<size_t>(walker.files.count()));
    for (int i = 0; i < walker.files.count(); ++i) {
      std::string from = walker.files.name(i);
      std::string to = from + ".moved";
      if (platform::renameNoReplace(from, to)) moved.emplace_back(std::move(from), std::move(to));
    }
    const double baseline = secondsSince(start);
    for (const auto& [from, to] : moved) platform::renameNoReplace(to, from);

    start = TClock::now();
    TResourceRenamer renamer;
    const std::vector<TRenameResult> results = renamer.process(root, true);
    const double renamerTime = secondsSince(start);
    renamed = 0;
    for (const TRenameResult& r : results) {
      if (r.wasRenamed() && platform::renameNoReplace(r.renamed, r.file)) ++renamed;
    }

    state.SetIterationTime(renamerTime);
    baselineSeconds += baseline;
    renamerSeconds += renamerTime;
    if (moved.size() != static_cast<size_t>(kFolders * kFilesPerFolder) ||
        renamed != moved.size()) {
      state.SkipWithError("not every file was renamed");
      break;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(renamed);
  state.counters["baseline_ms"] = 1000 * baselineSeconds / iterations;
  state.counters["renamer_ms"] = 1000 * renamerSeconds / iterations;
  state.counters["ratio"] = baselineSeconds > 0 ? renamerSeconds / baselineSeconds : 0;
}

BENCHMARK(BM_WalkAndRename)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
