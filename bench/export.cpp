// Exports of the dressed demo figure, each against a baseline timed in the same iterations and
// reported as the ratio of the two: the four-part figure as OBJ against writing as many bytes
// to a file, and an animated MDL export of 100 frames against deforming the same 100 frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "mesh/Deform.h"
#include "mesh/MeshContext.h"
#include "platform/FileIO.h"
#include "scene/Assembly.h"
#include "scene/Mdl.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace {

namespace fs = std::filesystem;

// Both benchmarks share one Stage, built on first use, whose ready flag tells them whether to run
// or skip. Each iteration times the export and then its baseline with seconds(), adds both to
// running sums, and the quotient of the sums becomes a counter. HundredFrames feeds the same poses
// to the MDL writer and to the plain deforming loop.
constexpr int kFrames = 100;

// A world started on a demo game folder written by make-gamedata, figure 0 dressed as a man
// and playing the demo's wave.
struct Stage {
  fs::path root = fs::temp_directory_path() / "tavorin-bench-export";
  TWorld world;
  TFigure* figure = nullptr;
  // Stays false when the constructor returns early, so it must be tested before figure is used,
  // which may still be null.
  bool ready = false;

  Stage() {
    const std::string command =
        std::string(TAVORIN_BIN_DIR) + "/make-gamedata " + root.string() + " --seed 1 > /dev/null";
    if (std::system(command.c_str()) != 0) return;
    startWorld(world, root.string());
    figure = world.figures.figure(0);
    if (!figure) return;
    figure->setFigureType(0);
    figure->makeCurrent();
    const std::string wave = (root / "GameData/Animation/Adult/a2o-wave.cmx").string();
    // The loader returns null on success. The frame count is tested too because HundredFrames
    // takes a remainder by it, which is undefined for zero.
    ready = figure->animation.loadSkillText(wave, world.skeletons, figure->skeleton, false) ==
                nullptr &&
            figure->animation.frameCount > 0;
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 100 frames: the wave's frames over and over.
class HundredFrames : public TMdlFrameSource {
 public:
  explicit HundredFrames(const TAnimation& animation) : animation_(animation) {}
  int frameCount() const override { return kFrames; }
  void showFrame(TFigure& figure, int i, TMdlFrameName& name) override {
    // With a wave of 30 frames, i = 35 would show frame 5, while the number given below runs on to
    // 36.
    figure.setShownPose(*animation_.frame(i % animation_.frameCount));
    name.animation = "wave";
    name.number = i + 1;
  }

 private:
  // Held by reference, so the animation must outlive this object; here it belongs to the static
  // stage.
  const TAnimation& animation_;
};

void BM_ObjFigure(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError("the demo game folder could not be written");
    return;
  }
  const std::string obj = (s.root / "figure.obj").string();
  const std::string plain = (s.root / "plain.bin").string();
  double exporting = 0, writing = 0;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    exporting += seconds([&] {
      if (s.figure->exportObj(obj, s.figure->animation.frame(3))) state.SkipWithError("export");
    });
    // First iteration only: the export's own output sizes the baseline, and it is read here,
    // outside both sums.
    if (bytes.empty()) {
      platform::readFile(obj, bytes);
      if (std::error_code ec; fs::exists(s.root / "figure.rev", ec)) {
        // The second file's size counts too: 300 000 bytes of OBJ and 50 000 here give a 350
        // 000-byte write, its tail zeros.
        bytes.resize(bytes.size() + static_cast<size_t>(fs::file_size(s.root / "figure.rev")));
      }
    }
    writing += seconds([&] {
      benchmark::DoNotOptimize(platform::writeFileAtomic(plain, bytes.data(), bytes.size()));
    });
  }
  state.counters["export_over_write"] = exporting / writing;
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_ObjFigure)->Unit(benchmark::kMillisecond);

void BM_MdlAnimated100(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError("the demo game folder could not be written");
    return;
  }
  const std::string mdl = (s.root / "figure.mdl").string();
  TMdlOptions options;
  options.mode = 3;
  HundredFrames frames(s.figure->animation);
  double exporting = 0, deforming = 0;
  for (auto _ : state) {
    exporting += seconds([&] {
      TMdlWriter writer;
      if (writer.exportFigure(s.figure, mdl, options, frames, s.world.morphNames))
        state.SkipWithError("export");
    });
    deforming += seconds([&] {
      TMdlFrameName name;
      for (int f = 0; f < kFrames; ++f) {
        // The same frame source as the export's, so both sides go through the same poses; the name
        // is filled in but not used.
        frames.showFrame(*s.figure, f, name);
        // Comes after the pose is shown and before deformMesh, which is handed the figure's
        // matrices and pose.
        s.figure->updatePartForExport(-1);
        for (int p = 0; p < 4; ++p) {
          deformMesh(*s.figure->part(p), s.figure->matrices, s.figure->pose);
          benchmark::DoNotOptimize(currentMeshContext()->output.data());
        }
      }
    });
  }
  state.counters["export_over_deform"] = exporting / deforming;
}
BENCHMARK(BM_MdlAnimated100)->Unit(benchmark::kMillisecond);

}  // namespace
