// The sequencer's Update per drawn frame: a running Both sequence with four figures (every
// figure plays its slot's clip) against the idle Update, which moves the same four figures'
// own animations. Both worlds are updated alternately in the same iterations; the "ratio"
// counter is the running Update's time over the idle one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scene/Assembly.h"
#include "scene/CatalogueCfp.h"
#include "scene/World.h"
#include "scene/WorldStart.h"
#include "sequencer/Sequencer.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

const char* const kAnimations[4] = {"a2o-wave", "a2o-walk", "a2o-idle", "a2o-jump"};

// The demo game folder, written once by make-gamedata.
struct Demo {
  std::string game;
  bool ready = false;
  Demo() {
    game = (fs::temp_directory_path() / "tavorin-bench-sequencer").string();
    const std::string command =
        std::string(TAVORIN_BIN_DIR) + "/make-gamedata " + game + " --seed 1 > /dev/null";
    ready = std::system(command.c_str()) == 0;
  }
};

Demo& demo() {
  static Demo d;
  return d;
}

// A world on the demo folder whose four figures show their own CFP animations.
bool startDemoWorld(TWorld& world) {
  if (startWorld(world, demo().game).message) return false;
  for (int k = 0; k < 4; ++k) {
    TFigure& figure = *world.figures.figure(k);
    figure.hidden = 0;
    const int entry = world.catalogue.findByDisplayName(kAnimations[k]);
    if (loadCatalogueCfp(figure.animation, entry, world.catalogue, world.skeletons,
                         figure.skeleton)) {
      return false;
    }
  }
  return true;
}

void BM_SequencerUpdate(benchmark::State& state) {
  TWorld idle, running;
  if (!demo().ready || !startDemoWorld(idle) || !startDemoWorld(running)) {
    state.SkipWithError("the demo game folder could not be started");
    return;
  }
  // Both: one action of four different clips, repeated until halted.
  TSequencer& sequencer = running.sequencer;
  sequencer.SelectSequence(TSequencer::kBoth);
  TSequenceNode* action = sequencer.AddChild(1);
  sequencer.SetNodeType(action->id, TSequenceNode::kAction);
  for (int k = 0; k < 4; ++k) {
    sequencer.SetActionSlot(action->id, k, running.catalogue.findByDisplayName(kAnimations[k]),
                            kAnimations[k]);
  }
  if (!sequencer.Start().empty()) {
    state.SkipWithError("the sequence did not start");
    return;
  }
  uint32_t now = 0;
  idle.sequencer.Update(now);
  sequencer.Update(now);
  double idleSeconds = 0, runningSeconds = 0;
  for (auto _ : state) {
    now += TAnimation::kFrameMs;
    auto start = TClock::now();
    idle.sequencer.Update(now);
    idleSeconds += std::chrono::duration<double>(TClock::now() - start).count();
    start = TClock::now();
    sequencer.Update(now);
    runningSeconds += std::chrono::duration<double>(TClock::now() - start).count();
  }
  benchmark::DoNotOptimize(running.figures.figure(0)->pose);
  const double frames = static_cast<double>(state.iterations());
  state.counters["idle_us"] = idleSeconds / frames * 1e6;
  state.counters["running_us"] = runningSeconds / frames * 1e6;
  state.counters["ratio"] = idleSeconds > 0 ? runningSeconds / idleSeconds : 0;
}

BENCHMARK(BM_SequencerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
