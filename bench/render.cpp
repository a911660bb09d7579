// Deforming and drawing four dressed figures of the demo game folder, one frame at a time,
// off-screen, against a loop that only copies the same vertices. The counters show the frame
// as a share of the 33 ms frame time and as a multiple of the copy loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mesh/gl/GlHeaders.h"
#include "render/gl/Headless.h"
#include "render/gl/SceneRenderer.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace {

// Times a frame of deforming and drawing against plain copying of the figures' vertices. Both
// benchmarks share one Stage, built on first use, and must check ready before they touch its
// world. The drawing benchmark first measures the copy loop on that same stage, then divides its
// mean frame time by it.
struct Stage {
  // Members are destroyed in reverse order: the renderer goes first, then the world it points to,
  // and the context last.
  THeadlessContext gl;
  std::unique_ptr<TWorld> world;
  TSceneRenderer renderer;
  int vertices = 0;
  bool ready = false;

  Stage() {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "tavorin-bench-render").string();
    const std::string make =
        std::string(TAVORIN_BIN_DIR) + "/make-gamedata " + folder + " --seed 1 > /dev/null";
    // A failure here leaves world null and ready false. The context is created only once the game
    // data is written, and it must exist before initialiseGl below.
    if (std::system(make.c_str()) != 0 || !gl.create(640, 480)) return;
    world = std::make_unique<TWorld>(true);
    startWorld(*world, folder);
    renderer.world = world.get();
    renderer.initialiseGl();
    renderer.resize(640, 480);
    renderer.InitScene();
    dressFigures(*world, 0, 6);  // "Four - no offset"
    renderer.loading.skip = true;
    renderer.AfterFrame();
    for (int i = 0; i < world->figures.count(); ++i) {
      const TFigure* f = world->figures.figure(i);
      if (!f || f->hidden) continue;
      for (const auto& part : f->parts) {
        if (part->loaded) vertices += part->main.positions.count();
      }
    }
    // A stage that started but shows no loaded vertices also counts as not ready.
    ready = vertices > 0;
  }

  // The same vertices copied once each, as a frame's baseline.
  void copyVertices(std::vector<TOutputVertex>& out) const {
    // Clearing keeps the capacity, so once the vector has grown, later rounds copy without
    // allocating.
    out.clear();
    for (int i = 0; i < world->figures.count(); ++i) {
      const TFigure* f = world->figures.figure(i);
      if (!f || f->hidden) continue;
      for (const auto& part : f->parts) {
        for (const TMeshVertex& v : part->main.positions) out.push_back({v.x, v.y, v.z});
      }
    }
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

double copyMicroseconds() {
  Stage& s = stage();
  std::vector<TOutputVertex> out;
  // One copy is short, so many are timed as one span and averaged: 10000 µs in all would give 5 µs
  // a copy.
  const int rounds = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    s.copyVertices(out);
    benchmark::DoNotOptimize(out.data());
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / rounds;
}

void BM_CopyVertices(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) return state.SkipWithError("no demo figures");
  std::vector<TOutputVertex> out;
  for (auto _ : state) {
    s.copyVertices(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["vertices"] = s.vertices;
}

void BM_DeformAndDrawFourFigures(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) return state.SkipWithError("no demo figures");
  // Measured before the loop, so it enters neither the iteration time nor total.
  const double baseline = copyMicroseconds();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    s.renderer.prepareFrame();
    s.renderer.drawFrame();
    // Waits until the GL commands are complete; without it the clock could stop while drawing is
    // still queued.
    glFinish();
    total +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  const double frame = total / static_cast<double>(state.iterations());
  state.counters["vertices"] = s.vertices;
  state.counters["frame_us"] = frame;
  // Both values are in microseconds: a frame of 3300 gives 0.1.
  state.counters["share_of_33ms"] = frame / 33000.0;
  state.counters["x_copy_loop"] = frame / baseline;
}

BENCHMARK(BM_CopyVertices);
BENCHMARK(BM_DeformAndDrawFourFigures)->Unit(benchmark::kMillisecond);

}  // namespace
