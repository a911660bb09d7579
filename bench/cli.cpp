// tavorin-cli as a user runs it (a process of its own, its output to /dev/null), each command
// against a floor measured in the same iterations:
//   cfp of a 10 000-frame skill     vs  a process writing as many bytes to /dev/null from
//                                       memory                     -> "vs_write"    (goal 2)
//   the same document in-process    vs  building the JSON library's tree of it and printing
//                                       its dump, as cliPrint did  -> "vs_tree_dump"
//   catalogue --json (scale 20000)  vs  the same scan printing the File Manager dump
//                                                                  -> "vs_dump"     (goal 1.5)
//   tavorin-cli --help, and a command's usage error
//                                   vs  brindle-cli's usage message -> "vs_brindle"  (goal 3)
// Every time is the CPU time of the process measured, all its threads in user and system mode
// (in-process, TCpuClock; of a program run, what wait4 gives of it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliKeyframes.h"
#include "CpuClock.h"
#include "FramesDocument.h"
#include "JsonWriter.h"
#include "animation/Animation.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = TCpuClock;

// The CPU time of a child process that has ended, from what wait4 gave of it.
double cpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string bin(const char* program) {
  return std::string(TAVORIN_BIN_DIR) + "/" + program;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Runs the program with its output (and errors) to /dev/null and returns the CPU seconds it
// took.
double run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    fail("cannot start " + arguments[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  posix_spawn_file_actions_destroy(&actions);
  return cpuSeconds(usage);
}

// The output of a command, read through a pipe (once, to know its size).
std::string outputOf(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) fail("cannot run " + command);
  char chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// A process of its own that writes the bytes to /dev/null from memory, as stdio would, in
// buffer-sized writes.
double writeFloor(const std::string& bytes) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    for (size_t at = 0; at < bytes.size(); at += 1 << 16) {
      if (write(out, bytes.data() + at, std::min<size_t>(1 << 16, bytes.size() - at)) < 0) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return cpuSeconds(usage);
}

const fs::path& folder() {
  static const fs::path path = fs::temp_directory_path() / "tavorin-bench-cli";
  return path;
}

// The demo game folder and, in it, a skill of 10 000 frames: every joint of the adult
// skeleton rotated, both translations moving, with held stretches as real skills have.
struct TLongSkill {
  std::string container, skeleton;
  int values = 0;
  size_t cfpBytes = 0;
};

const TLongSkill& longSkill() {
  static const TLongSkill skill = [] {
    TLongSkill s;
    const fs::path game = folder() / "demo";
    s.skeleton = (game / "GameData" / "adult-skeleton.cmx").string();
    if (!fs::exists(s.skeleton)) {
      const std::string command =
          bin("make-gamedata") + " " + game.string() + " --seed 1 >/dev/null";
      if (std::system(command.c_str()) != 0) fail("make-gamedata failed");
    }
    TSkeletonList skeletons;
    if (const char* message = skeletons.loadTextSkeleton(s.skeleton, nullptr)) fail(message);
    constexpr int kFrames = 10000;
    const int bones = skeletons.boneCount(0);
    TAnimation a;
    a.kind = TAnimation::kCfp;
    a.reset(kFrames);
    a.length = kFrames * TAnimation::kFrameMs;
    a.name = "a2o-long";
    for (int f = 0; f < kFrames; ++f) {
      TPose& pose = *a.frame(f);
      skeletons.restPose(0, pose);
      const bool held = (f / 50) % 4 != 0;
      const float t = static_cast<float>(held ? (f / 50) * 50 : f);
      pose.setTranslation(0, TVector3{0.001f * t, 1.0f + 0.01f * std::sin(0.05f * t), 0.0f});
      pose.setTranslation(1, TVector3{0.0f, 0.02f * std::cos(0.03f * t), 0.0f});
      for (int j = 0; j < bones; ++j) {
        const float angle = 0.5f * std::sin(0.02f * t + 0.3f * static_cast<float>(j));
        const float c = std::cos(angle), sn = std::sin(angle);
        pose.setRotation(j, TQuaternion{c, sn * 0.6f, sn * 0.8f, 0.0f});
      }
    }
    s.container = (folder() / "a2o-long.cmx").string();
    if (const char* message = a.saveCfp(skeletons, 0, s.container)) fail(message);
    s.values = kFrames * (2 * 3 + bones * 4);
    s.cfpBytes = fs::file_size(folder() / "xskill-a2o-long.cfp");
    return s;
  }();
  return skill;
}

// Runs the command and, before it in each iteration, the floor; counts the floor's time per
// run and the ratio of the sums.
void versusFloor(benchmark::State& state, const std::vector<std::string>& command,
                 const std::function<double()>& floor, const char* floorCounter,
                 const char* ratioCounter) {
  double seconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    floorSeconds += floor();
    const double s = run(command);
    seconds += s;
    state.SetIterationTime(s);
  }
  state.counters[floorCounter] = floorSeconds / static_cast<double>(state.iterations()) * 1000;
  state.counters[ratioCounter] = seconds / floorSeconds;
}

void BM_CfpCommand(benchmark::State& state) {
  const TLongSkill& skill = longSkill();
  const std::vector<std::string> command = {bin("tavorin-cli"), "cfp", skill.container,
                                            "--skeleton", skill.skeleton};
  const std::string output =
      outputOf(command[0] + " cfp " + skill.container + " --skeleton " + skill.skeleton);
  if (output.size() < 1000) fail("the cfp command printed nothing");
  versusFloor(
      state, command, [&] { return writeFloor(output); }, "floor_ms", "vs_write");
  state.counters["cfp_KB"] = static_cast<double>(skill.cfpBytes) / 1000;
  state.counters["values"] = skill.values;
  state.counters["json_MB"] = static_cast<double>(output.size()) / 1e6;
}
BENCHMARK(BM_CfpCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frames of the long skill written by the streaming writer, against the tree of marked
// reals and its dump with the pass that unmarks them (how cliPrint printed before).
void BM_CfpDocumentInProcess(benchmark::State& state) {
  const TLongSkill& skill = longSkill();
  TSkeletonList skeletons;
  skeletons.loadTextSkeleton(skill.skeleton, nullptr);
  TAnimation animation;
  if (const char* message = animation.loadSkillText(skill.container, skeletons, 0, false))
    fail(message);
  FILE* null = std::fopen("/dev/null", "wb");
  double streamed = 0, tree = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      nlohmann::json poses = nlohmann::json::array();
      for (int f = 0; f < animation.frameCount; ++f) poses.push_back(cliPose(*animation.frame(f)));
      const nlohmann::json document = {
          {"frames", animation.frameCount}, {"length", animation.length}, {"poses", poses}};
      const std::string text =
          document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      static const std::string mark = "\"\\u0001";
      std::string out;
      out.reserve(text.size());
      for (size_t at = 0;;) {
        const size_t found = text.find(mark, at);
        if (found == std::string::npos) {
          out.append(text, at, std::string::npos);
          break;
        }
        out.append(text, at, found - at);
        const size_t end = text.find('"', found + mark.size());
        out.append(text, found + mark.size(), end - found - mark.size());
        at = end + 1;
      }
      std::fwrite(out.data(), 1, out.size(), null);
    }
    tree += since(start);

    start = Clock::now();
    {
      TJsonWriter json(null);
      cliWriteFrames(json, animation);
      json.finish();
    }
    const double seconds = since(start);
    streamed += seconds;
    state.SetIterationTime(seconds);
  }
  std::fclose(null);
  state.counters["ns_per_value"] =
      streamed / static_cast<double>(state.iterations()) / skill.values * 1e9;
  state.counters["vs_tree_dump"] = streamed / tree;
}
// A fixed count of iterations: the tree and its dump take a hundred times the streamed
// writer's time, which alone would make the benchmark run many of them.
BENCHMARK(BM_CfpDocumentInProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The folder bench_catalogue scans (written by the first of the two to run).
const std::string& scaleFolder() {
  static const std::string path = [] {
    const fs::path scale = fs::temp_directory_path() / "tavorin-bench-catalogue-20000";
    if (!fs::exists(scale / "GameData" / "Skins")) {
      const std::string command =
          bin("make-gamedata") + " " + scale.string() + " --scale 20000 --seed 1 >/dev/null";
      if (std::system(command.c_str()) != 0) fail("make-gamedata failed");
    }
    return scale.string();
  }();
  return path;
}

void BM_CatalogueJsonCommand(benchmark::State& state) {
  const std::vector<std::string> dump = {bin("tavorin-cli"), "catalogue", scaleFolder()};
  run(dump);  // the file system cache warm
  versusFloor(
      state, {bin("tavorin-cli"), "catalogue", "--json", scaleFolder()}, [&] { return run(dump); },
      "dump_ms", "vs_dump");
}
BENCHMARK(BM_CatalogueJsonCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start of a program (its help, or a command that stops at its usage message) against
// brindle-cli's usage message.
void startup(benchmark::State& state, const std::vector<std::string>& command) {
  versusFloor(
      state, command, [] { return run({bin("brindle-cli")}); }, "brindle_ms", "vs_brindle");
}

void BM_StartHelp(benchmark::State& state) {
  startup(state, {bin("tavorin-cli"), "--help"});
}
BENCHMARK(BM_StartHelp)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartCommand(benchmark::State& state) {
  startup(state, {bin("tavorin-cli"), "cfp"});
}
BENCHMARK(BM_StartCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

// render is handed over to tavorin-render, which loads the off-screen libraries.
void BM_StartRender(benchmark::State& state) {
  if (!fs::exists(bin("tavorin-render"))) {
    state.SkipWithError("no tavorin-render in this build");
    return;
  }
  startup(state, {bin("tavorin-cli"), "render"});
}
BENCHMARK(BM_StartRender)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
