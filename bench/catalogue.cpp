// Catalogue scans of a large game folder (make-gamedata --scale 20000 --seed 1, written once
// into the temporary folder by the bench itself), against baselines measured in the same run:
//   cold scan (no cache)  vs  a walk of the same tree that reads every FAR directory with a
//                             minimal loop            -> counter "vs_walk_and_far"  (goal 1.5)
//   warm scan (cache)     vs  the bare walk            -> counter "vs_bare_walk"     (goal 1.2)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/Catalogue.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;

namespace {

const std::string& gameFolder() {
  static const std::string folder = [] {
    const fs::path path = fs::temp_directory_path() / "tavorin-bench-catalogue-20000";
    if (!fs::exists(path / "GameData" / "Skins")) {
      const std::string command = std::string(TAVORIN_BIN_DIR) + "/make-gamedata " + path.string() +
                                  " --scale 20000 --seed 1 > /dev/null";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "make-gamedata failed: %s\n", command.c_str());
        std::exit(1);
      }
    }
    return path.string();
  }();
  return folder;
}

// The tree breadth first; with readFar, every FAR archive's directory is read by a minimal
// loop over its records.
size_t walk(const std::string& root, bool readFar) {
  std::vector<fs::path> folders{root};
  size_t items = 0;
  std::vector<uint8_t> directory;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code ec;
    for (fs::directory_iterator it(folders[i], ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (it->is_directory()) {
        folders.push_back(path);
        continue;
      }
      ++items;
      if (!readFar || path.extension() != ".far") continue;
      FILE* file = std::fopen(path.string().c_str(), "rb");
      if (!file) continue;
      uint8_t header[16];
      if (std::fread(header, 1, 16, file) == 16) {
        const uint32_t at = header[12] | (header[13] << 8) | (header[14] << 16) |
                            (static_cast<uint32_t>(header[15]) << 24);
        std::fseek(file, static_cast<long>(at), SEEK_SET);
        directory.resize(1 << 20);
        directory.resize(std::fread(directory.data(), 1, directory.size(), file));
        size_t p = 4;
        auto u32 = [&](size_t q) {
          return static_cast<uint32_t>(directory[q] | (directory[q + 1] << 8) |
                                       (directory[q + 2] << 16) | (directory[q + 3] << 24));
        };
        const uint32_t count = directory.size() >= 4 ? u32(0) : 0;
        for (uint32_t m = 0; m < count && p + 16 <= directory.size(); ++m) {
          p += 16 + u32(p + 12);
          ++items;
        }
      }
      std::fclose(file);
    }
  }
  return items;
}

double meanSeconds(int runs, bool readFar) {
  walk(gameFolder(), readFar);  // warm the file system cache
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(walk(gameFolder(), readFar));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

double baselineWalkAndFar() {
  static const double seconds = meanSeconds(5, true);
  return seconds;
}
double baselineBareWalk() {
  static const double seconds = meanSeconds(5, false);
  return seconds;
}

const std::vector<uint8_t>& cacheBytes() {
  static const std::vector<uint8_t> bytes = [] {
    TSkeletonList skeletons;
    skeletons.loadStartupSkeletons(gameFolder(), nullptr);
    TFileCatalogue catalogue;
    catalogue.addSearchPath(gameFolder());
    catalogue.reload(skeletons, nullptr);
    std::vector<uint8_t> out;
    if (!catalogue.writeCache() || !platform::readFile(catalogue.cachePath(), out)) {
      std::fprintf(stderr, "the cache file could not be written\n");
      std::exit(1);
    }
    fs::remove(catalogue.cachePath());
    return out;
  }();
  return bytes;
}

void scan(benchmark::State& state, bool warm, double baseline, const char* counter) {
  TSkeletonList skeletons;
  skeletons.loadStartupSkeletons(gameFolder(), nullptr);
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& cache = warm ? cacheBytes() : none;
  double total = 0;
  int entries = 0, read = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TFileCatalogue catalogue;
    catalogue.addSearchPath(gameFolder());
    catalogue.useCacheBytes(cache);
    catalogue.reload(skeletons, nullptr);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    entries = catalogue.entryCount();
    read = catalogue.archiveDirectoriesRead();
  }
  state.counters["entries"] = entries;
  state.counters["far_read"] = read;
  state.counters["baseline_ms"] = baseline * 1000;
  state.counters[counter] = (total / static_cast<double>(state.iterations())) / baseline;
}

void BM_BaselineWalkAndFarDirectories(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(walk(gameFolder(), true));
}
BENCHMARK(BM_BaselineWalkAndFarDirectories)->Unit(benchmark::kMillisecond);

void BM_BaselineBareWalk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(walk(gameFolder(), false));
}
BENCHMARK(BM_BaselineBareWalk)->Unit(benchmark::kMillisecond);

void BM_ColdScan(benchmark::State& state) {
  scan(state, false, baselineWalkAndFar(), "vs_walk_and_far");
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond);

void BM_WarmScan(benchmark::State& state) {
  scan(state, true, baselineBareWalk(), "vs_bare_walk");
}
BENCHMARK(BM_WarmScan)->Unit(benchmark::kMillisecond);

}  // namespace
