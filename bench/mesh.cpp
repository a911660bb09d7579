// Loading the demo body meshes (SKN text and BMF binary) and a 512 x 512 texture, each against
// reading the same file's bytes, reported as the ratio of the two CPU times in one run; the
// reported time is the load's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "mesh/Bitmap.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"

namespace {

namespace fs = std::filesystem;

// The demo game folder, written once by make-gamedata, with a 512 x 512 picture beside it.
struct Demo {
  std::string game;
  std::string sknBody, bmfBody, texture;
  TSkeletonList skeletons;
  TNameTable morphNames;
  TMeshContext context;
  bool ready = false;

  Demo() {
    const fs::path root = fs::temp_directory_path() / "tavorin-bench-mesh";
    game = root.string();
    const std::string command =
        std::string(TAVORIN_BIN_DIR) + "/make-gamedata " + game + " --seed 1 > /dev/null";
    if (std::system(command.c_str()) != 0) return;
    sknBody = (root / "GameData/ObjB/Body/xskin-b001mcchd_01-PELVIS-BODYCHD.skn").string();
    bmfBody = (root / "GameData/ObjM/Body/xskin-b001mafit_01-PELVIS-BODY.bmf").string();
    texture = (root / "texture-512.bmp").string();
    const int side = 512;
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 1536);
    COGLCapture picture;
    picture.setCapture(side, side, rgb.data());
    if (!picture.writeBmp(texture, false)) return;
    if (skeletons.loadStartupSkeletons(game, nullptr)) return;
    context.skeletons = &skeletons;
    context.morphNames = &morphNames;
    setCurrentMeshContext(&context);
    ready = true;
  }
};

Demo& demo() {
  static Demo d;
  return d;
}

double seconds(const std::function<void()>& work) {
  const auto start = TCpuClock::now();
  work();
  return std::chrono::duration<double>(TCpuClock::now() - start).count();
}

// Times loading and reading the bytes alternately; the counter is load time over read time.
void ratio(benchmark::State& state, const std::string& path,
           const std::function<const char*()>& load) {
  if (!demo().ready) {
    state.SkipWithError("the demo game folder could not be written");
    return;
  }
  double baseline = 0, loading = 0;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    baseline += seconds([&] { benchmark::DoNotOptimize(platform::readFile(path, bytes)); });
    const double loaded = seconds([&] {
      if (load()) state.SkipWithError("the file did not load");
    });
    loading += loaded;
    state.SetIterationTime(loaded);
  }
  state.counters["load_over_read"] = loading / baseline;
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}

void BM_SknBody(benchmark::State& state) {
  TMesh mesh;
  ratio(state, demo().sknBody, [&] { return mesh.readSkn(demo().sknBody, 0); });
}
BENCHMARK(BM_SknBody)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BmfBody(benchmark::State& state) {
  TMesh mesh;
  ratio(state, demo().bmfBody, [&] { return mesh.readBmf(demo().bmfBody, 0); });
}
BENCHMARK(BM_BmfBody)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Texture512(benchmark::State& state) {
  TMesh mesh;
  ratio(state, demo().texture, [&] { return mesh.readTexture(demo().texture); });
}
BENCHMARK(BM_Texture512)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
