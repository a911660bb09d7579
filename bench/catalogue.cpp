// Catalogue scans of a large game folder (make-gamedata --scale 20000 --seed 1, written once
// into the temporary folder by the bench itself), against baselines measured in the same
// iterations:
//   cold scan (no cache)  vs  a walk of the same tree that reads every FAR directory with a
//                             minimal loop            -> counter "vs_walk_and_far"  (goal 3)
//   warm scan (cache)     vs  the bare walk            -> counter "vs_bare_walk"     (goal 2)
//                         vs  the walk reading the first 4 KB of every keyframe file in a
//                             folder, as a warm scan did before the cache file kept their
//                             frame counts (it now only compares their sizes and times)
//                                                      -> "vs_walk_and_keyframes"
// The walks of these counters list folders as the catalogue does (platform::TFolderList); the
// counters "vs_fs_walk_and_far" and "vs_fs_bare_walk" compare with the same walks done with
// std::filesystem::directory_iterator, which cost more. Every time is CPU time (TCpuClock).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "CpuClock.h"
#include "assets/Catalogue.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "platform/FolderList.h"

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

// A minimal read of one FAR archive's directory: the header, then a loop over the records.
// The buffer keeps its size from call to call, so that no call pays for clearing it.
size_t readFarDirectory(const std::string& path, std::vector<uint8_t>& directory) {
  size_t items = 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  uint8_t header[16];
  if (std::fread(header, 1, 16, file) == 16) {
    const uint32_t at = header[12] | (header[13] << 8) | (header[14] << 16) |
                        (static_cast<uint32_t>(header[15]) << 24);
    std::fseek(file, static_cast<long>(at), SEEK_SET);
    if (directory.size() < (1u << 20)) directory.resize(1 << 20);
    const size_t got = std::fread(directory.data(), 1, directory.size(), file);
    size_t p = 4;
    auto u32 = [&](size_t q) {
      return static_cast<uint32_t>(directory[q] | (directory[q + 1] << 8) |
                                   (directory[q + 2] << 16) | (directory[q + 3] << 24));
    };
    const uint32_t count = got >= 4 ? u32(0) : 0;
    for (uint32_t m = 0; m < count && p + 16 <= got; ++m) {
      p += 16 + u32(p + 12);
      ++items;
    }
  }
  std::fclose(file);
  return items;
}

// The tree breadth first with std::filesystem; with readFar, every FAR archive's directory is
// read by the minimal loop.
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
      items += readFarDirectory(path.string(), directory);
    }
  }
  return items;
}

// The same walk with the folder listing the catalogue uses (fewer allocations and calls than
// std::filesystem): the stricter baseline.
size_t walkListed(const std::string& root, bool readFar, bool readKeyframes = false) {
  std::vector<std::string> folders{root};
  size_t items = 0;
  std::vector<uint8_t> directory;
  platform::TFolderList list;
  std::string path;
  for (size_t i = 0; i < folders.size(); ++i) {
    list.read(folders[i]);
    for (size_t k = 0; k < list.size(); ++k) {
      const std::string_view name = list.name(k);
      path.assign(folders[i]);
      path += static_cast<char>(fs::path::preferred_separator);
      path.append(name);
      if (list.isFolder(k)) {
        folders.push_back(path);
        continue;
      }
      ++items;
      const std::string_view extension = name.size() < 4 ? "" : name.substr(name.size() - 4);
      if (readKeyframes && extension == ".kfd") {
        uint8_t head[4096];
        items += platform::readFileStart(path, head, sizeof head) > 0;
      }
      if (!readFar || extension != ".far") continue;
      items += readFarDirectory(path, directory);
    }
  }
  return items;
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

// Writes the folder when it is not there yet, and walks it once so that the timed walks find
// the file system cache warm: the baselines time the walk alone.
void warmedUp(bool readFar) {
  benchmark::DoNotOptimize(walk(gameFolder(), readFar));
}

// Each iteration times the scan and, right before it, both baselines, so that all three run
// under the same load; the ratios are of the sums. The reported time is the scan's alone.
void scan(benchmark::State& state, bool warm, const char* counter, const char* fsCounter) {
  TSkeletonList skeletons;
  skeletons.loadStartupSkeletons(gameFolder(), nullptr);
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& cache = warm ? cacheBytes() : none;
  const bool readFar = !warm;
  warmedUp(readFar);
  double total = 0, listed = 0, standard = 0, keyframes = 0;
  int entries = 0, read = 0;
  using Clock = TCpuClock;
  const auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(walkListed(gameFolder(), readFar));
    listed += seconds(start);
    start = Clock::now();
    benchmark::DoNotOptimize(walk(gameFolder(), readFar));
    standard += seconds(start);
    if (warm) {
      start = Clock::now();
      benchmark::DoNotOptimize(walkListed(gameFolder(), false, true));
      keyframes += seconds(start);
    }

    start = Clock::now();
    TFileCatalogue catalogue;
    catalogue.addSearchPath(gameFolder());
    catalogue.useCacheBytes(cache);
    catalogue.reload(skeletons, nullptr);
    const double scanned = seconds(start);
    total += scanned;
    state.SetIterationTime(scanned);
    entries = catalogue.entryCount();
    read = catalogue.archiveDirectoriesRead();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["entries"] = entries;
  state.counters["far_read"] = read;
  state.counters["baseline_ms"] = listed / n * 1000;
  state.counters["fs_baseline_ms"] = standard / n * 1000;
  state.counters[counter] = total / listed;
  state.counters[fsCounter] = total / standard;
  if (warm) state.counters["vs_walk_and_keyframes"] = total / keyframes;
}

void BM_BaselineWalkAndFarDirectories(benchmark::State& state) {
  warmedUp(true);
  for (auto _ : state) benchmark::DoNotOptimize(walkListed(gameFolder(), true));
}
BENCHMARK(BM_BaselineWalkAndFarDirectories)->Unit(benchmark::kMillisecond);

void BM_BaselineBareWalk(benchmark::State& state) {
  warmedUp(false);
  for (auto _ : state) benchmark::DoNotOptimize(walkListed(gameFolder(), false));
}
BENCHMARK(BM_BaselineBareWalk)->Unit(benchmark::kMillisecond);

void BM_BaselineFsWalkAndFarDirectories(benchmark::State& state) {
  warmedUp(true);
  for (auto _ : state) benchmark::DoNotOptimize(walk(gameFolder(), true));
}
BENCHMARK(BM_BaselineFsWalkAndFarDirectories)->Unit(benchmark::kMillisecond);

void BM_BaselineFsBareWalk(benchmark::State& state) {
  warmedUp(false);
  for (auto _ : state) benchmark::DoNotOptimize(walk(gameFolder(), false));
}
BENCHMARK(BM_BaselineFsBareWalk)->Unit(benchmark::kMillisecond);

void BM_ColdScan(benchmark::State& state) {
  scan(state, false, "vs_walk_and_far", "vs_fs_walk_and_far");
}
BENCHMARK(BM_ColdScan)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WarmScan(benchmark::State& state) {
  scan(state, true, "vs_bare_walk", "vs_fs_bare_walk");
}
BENCHMARK(BM_WarmScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
