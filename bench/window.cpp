// Tavorin's window against a minimal wxWidgets window holding one OpenGL canvas
// (bench-gl-window), both on the benchmark's own X server (Xvfb with a window manager), each
// started afresh from a folder of its own: the time from starting the process to its window
// and to its first picture (the first look at the view that shows what it then keeps:
// Tavorin's figure, the minimal window's white square), the CPU time its threads spent until
// then, and at rest, 1.5 s after that, the CPU time and the context switches a second.
// Without Xvfb, the window manager or the programs it skips.
#include <benchmark/benchmark.h>

#ifdef TAVORIN_NO_DESKTOP

namespace {
void BM_StartToFirstPicture(benchmark::State& state) {
  state.SkipWithError(TAVORIN_NO_DESKTOP);
}
BENCHMARK(BM_StartToFirstPicture);
}  // namespace

#else

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiHarness.h"

namespace fs = std::filesystem;
using TSteady = std::chrono::steady_clock;

namespace {

double msSince(TSteady::time_point start) {
  return std::chrono::duration<double, std::milli>(TSteady::now() - start).count();
}

// What every thread of the process has used so far.
struct TUsage {
  double cpuMs = 0;
  long switches = 0;
};

TUsage usageOf(pid_t pid) {
  TUsage usage;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    unsigned long long ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    usage.cpuMs += static_cast<double>(ns) / 1e6;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        usage.switches += std::atol(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return usage;
}

struct TStage {
  std::unique_ptr<gui::TDesktop> desktop;
  fs::path root;
  std::string error;

  TStage() {
    root = fs::temp_directory_path() / ("tavorin-bench-window-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path bin(TAVORIN_BIN_DIR);
    if (!fs::exists(bin / "tavorin") || !fs::exists(bin / "bench-gl-window")) {
      error = "tavorin or bench-gl-window was not built";
      return;
    }
    const std::string make =
        (bin / "make-gamedata").string() + " " + (root / "game").string() + " --seed 1 > /dev/null";
    if (std::system(make.c_str()) != 0) {
      error = "make-gamedata failed";
      return;
    }
    desktop = std::make_unique<gui::TDesktop>(true, 1366, 768);
    if (!desktop->ok()) error = "no X server for the benchmark: " + desktop->error();
  }
  ~TStage() {
    desktop.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

TStage& stage() {
  static TStage s;
  return s;
}

// One start of a program in a fresh folder of its own (Tavorin's the game folder, as a user
// installs it), measured until its first picture; it is ended when the run goes.
struct TRun {
  std::unique_ptr<gui::TProcess> process;
  double windowMs = -1;
  double pictureMs = -1;
  double cpuMs = 0;

  TRun(const std::string& program, const std::vector<std::string>& arguments, int number) {
    TStage& s = stage();
    const fs::path folder = s.root / ("run-" + std::to_string(number));
    fs::remove_all(folder);
    fs::create_directories(folder / "program");
    std::error_code ec;
    const fs::path built = fs::path(TAVORIN_BIN_DIR) / program;
    fs::create_hard_link(built, folder / "program" / program, ec);
    if (ec) fs::copy_file(built, folder / "program" / program);
    fs::copy(s.root / "game" / "GameData", folder / "program" / "GameData",
             fs::copy_options::recursive);
    std::vector<std::string> argv{(folder / "program" / program).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto start = TSteady::now();
    process = std::make_unique<gui::TProcess>(argv, s.desktop->environment(folder.string()),
                                              (folder / "program").string(),
                                              (folder / "output.log").string());
    // The view is looked at every few milliseconds until it has kept one picture for a
    // second: the first picture is the first look that shows what it then keeps.
    struct TLook {
      double ms;
      double cpuMs;
      std::vector<uint8_t> pixels;
    };
    std::vector<TLook> looks;
    gui::TWindow window = 0;
    double changed = 0;
    while (msSince(start) < 60000 && process->running()) {
      if (!window) {
        for (gui::TWindow w : s.desktop->windows()) {
          const std::vector<long> owner = s.desktop->numbers(w, "_NET_WM_PID");
          if (!owner.empty() && owner[0] == process->pid() && s.desktop->rect(w).width > 0) {
            window = w;
          }
        }
        if (window) windowMs = changed = msSince(start);
      }
      if (window) {
        TLook look{msSince(start), usageOf(process->pid()).cpuMs, viewPixels(window)};
        if (looks.empty() || !same(look.pixels, looks.back().pixels)) changed = look.ms;
        looks.push_back(std::move(look));
        if (looks.back().ms - changed > 1000 && lit(looks.back().pixels) > 200 / 16) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (looks.empty() || looks.back().ms - changed <= 1000) return;
    for (const TLook& look : looks) {
      if (!same(look.pixels, looks.back().pixels)) continue;
      pictureMs = look.ms;
      cpuMs = look.cpuMs;
      return;
    }
  }
  ~TRun() {
    if (process) process->stop();
  }
  bool ok() const { return pictureMs >= 0; }

  // Every fourth pixel of every fourth row of the window's largest native subwindow, its
  // OpenGL canvas, as the sums of their red, green and blue.
  std::vector<uint8_t> viewPixels(gui::TWindow window) {
    gui::TDesktop& d = *stage().desktop;
    gui::TRect best;
    for (gui::TWindow w : d.children(window)) {
      const gui::TRect r = d.rect(w);
      if (r.width * r.height > best.width * best.height) best = r;
    }
    std::vector<uint8_t> pixels;
    if (best.width <= 0 || best.height <= 0) return pixels;
    const gui::TImage image = d.grab(best);
    for (int y = 0; y < image.height; y += 4) {
      for (int x = 0; x < image.width; x += 4) {
        const uint8_t* p = image.at(x, y);
        pixels.push_back(static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3));
      }
    }
    return pixels;
  }
  static bool same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    size_t different = 0;
    for (size_t i = 0; i < a.size(); ++i) different += std::abs(a[i] - b[i]) > 13;
    return different < 8;
  }
  static int lit(const std::vector<uint8_t>& pixels) {
    int count = 0;
    for (uint8_t p : pixels) count += p > 20;
    return count;
  }

  // CPU time and context switches a second over the next seconds.
  TUsage rest(double seconds) {
    const TUsage before = usageOf(process->pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const TUsage after = usageOf(process->pid());
    return {(after.cpuMs - before.cpuMs) / seconds,
            static_cast<long>((after.switches - before.switches) / seconds)};
  }
};

int runs = 0;

void BM_StartToFirstPicture(benchmark::State& state) {
  if (!stage().error.empty()) return state.SkipWithError(stage().error.c_str());
  double tavorin = 0, tavorinWindow = 0, tavorinCpu = 0, minimal = 0, minimalCpu = 0;
  for (auto _ : state) {
    TRun baseline("bench-gl-window", {}, ++runs);
    TRun run("tavorin", {}, ++runs);
    if (!baseline.ok() || !run.ok()) return state.SkipWithError("no first picture");
    minimal += baseline.pictureMs;
    minimalCpu += baseline.cpuMs;
    tavorin += run.pictureMs;
    tavorinWindow += run.pictureMs - run.windowMs;
    tavorinCpu += run.cpuMs;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["figure_ms"] = tavorin / n;
  state.counters["window_to_figure_ms"] = tavorinWindow / n;
  state.counters["baseline_ms"] = minimal / n;
  state.counters["x_baseline"] = tavorin / minimal;
  state.counters["cpu_ms"] = tavorinCpu / n;
  state.counters["baseline_cpu_ms"] = minimalCpu / n;
  state.counters["x_baseline_cpu"] = tavorinCpu / minimalCpu;
}

void BM_CpuAtRest(benchmark::State& state) {
  if (!stage().error.empty()) return state.SkipWithError(stage().error.c_str());
  TUsage tavorin, minimal;
  for (auto _ : state) {
    TRun baseline("bench-gl-window", {}, ++runs);
    TRun run("tavorin", {}, ++runs);
    if (!baseline.ok() || !run.ok()) return state.SkipWithError("no first picture");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    minimal = baseline.rest(3);
    tavorin = run.rest(3);
  }
  state.counters["cpu_ms_per_s"] = tavorin.cpuMs;
  state.counters["baseline_cpu_ms_per_s"] = minimal.cpuMs;
  // Against a floor of 0.1 ms a second: an idle window may spend nothing at all.
  state.counters["x_baseline"] = tavorin.cpuMs / std::max(minimal.cpuMs, 0.1);
  state.counters["switches_per_s"] = static_cast<double>(tavorin.switches);
  state.counters["baseline_switches_per_s"] = static_cast<double>(minimal.switches);
}

BENCHMARK(BM_StartToFirstPicture)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#endif
