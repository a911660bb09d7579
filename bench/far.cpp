// Reading the directory of a 5 000-member FAR archive against one read of the same file's
// bytes. The "ratio" counter is the directory read's CPU time over the plain read's, both
// measured in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "assets/FarArchive.h"
#include "platform/FileIO.h"

namespace {

using TClock = TCpuClock;
namespace fs = std::filesystem;

// The archive is built in memory, written to the temporary folder once before the loop, and
// removed after it. Each iteration reads the whole file plainly, then its directory, and adds the
// CPU time of each to its own sum. The counters are worked out from those sums at the end.
constexpr int kMembers = 5000;

// Appends the value low byte first: 5000 (0x1388) becomes 88 13 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Small members with names like the game's, then the directory.
std::string writeArchive() {
  std::vector<uint8_t> out = {'F', 'A', 'R', '!', 'b', 'y', 'A', 'Z'};
  putU32(out, 1);
  // A placeholder at byte 12 for the directory's offset, unknown until the members are laid down.
  putU32(out, 0);
  std::vector<std::pair<std::string, uint32_t>> members;
  const char* const extensions[] = {".bmp", ".skn", ".bmf", ".cfp", ".cmx", ".txt"};
  for (int i = 0; i < kMembers; ++i) {
    // The running number keeps names unique where i % 900 repeats: 5 and 905 both give b105.
    const std::string name = "Skins\\xskin-b" + std::to_string(100 + i % 900) + "mafit_" +
                             std::to_string(i) + "-PELVIS-BODY" + extensions[i % 6];
    // The offset must be taken before the 64 bytes are added; member i starts at 16 + 64 * i.
    members.emplace_back(name, static_cast<uint32_t>(out.size()));
    out.resize(out.size() + 64, static_cast<uint8_t>(i));
  }
  const uint32_t directory = static_cast<uint32_t>(out.size());
  // Fills in the placeholder; with 5000 members the directory starts at 16 + 320 000 = 320 016.
  for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(directory >> (8 * i));
  putU32(out, kMembers);
  for (const auto& [name, offset] : members) {
    putU32(out, 64);
    putU32(out, 64);
    putU32(out, offset);
    putU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  const std::string path = (fs::temp_directory_path() / "tavorin-bench-5000.far").string();
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return path;
}

double seconds(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_FarDirectory(benchmark::State& state) {
  const std::string path = writeArchive();
  TFarArchive archive;
  std::vector<uint8_t> bytes;
  double directorySeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    if (!platform::readFile(path, bytes)) state.SkipWithError("cannot read the archive");
    readSeconds += seconds(start);

    start = TClock::now();
    const char* message = archive.readDirectory(path);
    const double elapsed = seconds(start);
    directorySeconds += elapsed;
    state.SetIterationTime(elapsed);
    if (message) state.SkipWithError(message);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["members"] = archive.memberCount();
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  state.counters["directory_ms"] = 1000 * directorySeconds / iterations;
  state.counters["read_ms"] = 1000 * readSeconds / iterations;
  // Guards the division in case the clock counted no time for the reads.
  state.counters["ratio"] = readSeconds > 0 ? directorySeconds / readSeconds : 0;
  std::error_code ec;
  // With an error code, a failed removal does not throw.
  fs::remove(path, ec);
}

BENCHMARK(BM_FarDirectory)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
