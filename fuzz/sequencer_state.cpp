// Drives the sequencer's state file reader from arbitrary text on a world with a small fixed
// catalogue (three keyframe animations on a small skeleton), then validates, writes and briefly
// runs what it read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "scene/World.h"
#include "sequencer/Sequencer.h"

namespace {

namespace fs = std::filesystem;

// A three-bone skeleton in the game's text layout, for both human skeletons.
const char kSkeleton[] =
    "// skeleton\nversion 300\nskeleton\nbones follow\n3\n"
    "ROOT\nNULL\nprops 0\n| 0 0 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n"
    "PELVIS\nROOT\nprops 0\nx\ny\nz\n| 0 1 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n"
    "HEAD\nPELVIS\nprops 0\n| 0 0.5 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n";

const char kKeys[] =
    "KeyFrame 2 10 10\ns \ne \nTime 0 1\n| 0 0 0 |\n| 0 0 0 |\n| 0 0 0 1 |\n"
    "Time 9 1\n| 0 0 0 |\n| 0 0 0 |\n| 0 0 0 1 |\n";

fs::path& folder() {
  static fs::path path;
  return path;
}

void removeFolder() {
  std::error_code ec;
  fs::remove_all(folder(), ec);
}

TWorld& world() {
  static TWorld* made = [] {
    folder() = fs::temp_directory_path() / ("tavorin-fuzz-sps-" + std::to_string(::getpid()));
    const fs::path animations = folder() / "GameData" / "Animation" / "Adult";
    fs::create_directories(animations);
    for (const char* name : {"a2o-wave.kfd", "a2o-walk.kfd", "a2o-sit down.kfd"}) {
      std::ofstream(animations / name) << kKeys;
    }
    for (const char* name : {"adult-skeleton.cmx", "child-skeleton.cmx"}) {
      std::ofstream(folder() / "GameData" / name) << kSkeleton;
    }
    std::atexit(removeFolder);
    auto* w = new TWorld;
    w->startUp(folder().string());
    w->scanGameFiles();
    return w;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorld& w = world();
  TSequencer& sequencer = w.sequencer;
  sequencer.readState(std::span<const uint8_t>(data, size));
  for (int i = 0; i < TSequencer::kSequences; ++i) sequencer.Validate(i);
  static FILE* sink = std::tmpfile();
  if (sink) {
    std::rewind(sink);
    sequencer.writeState(sink);
  }
  sequencer.Start();
  for (uint32_t t = 0; t < 5; ++t) {
    sequencer.Step(sequencer.currentNodeId());
    sequencer.Update(t * 150);
  }
  sequencer.Halt();
  sequencer.lastMs = -1;
  return 0;
}
