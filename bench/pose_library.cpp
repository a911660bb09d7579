// Loading a pose library of 1 000 poses with 1 000 pictures, against only reading the bytes of
// its two files. The "ratio" counter is the load's CPU time over the reading's, both measured in
// the same iterations.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "CpuClock.h"
#include "model/Skeleton.h"
#include "platform/FileIO.h"
#include "poselib/PoseLibrary.h"

namespace {

using TClock = TCpuClock;
constexpr int kPoses = 1000;

// The list is built on the first call and never deleted, so the reference stays valid until the
// process ends. Writing the library and the timed load both use it.
const TSkeletonList& skeletons() {
  static TSkeletonList* list = [] {
    auto* l = new TSkeletonList;
    for (const char* name : {"adult-skeleton", "child-skeleton"}) {
      TContainerSkeleton s;
      s.name = name;
      s.boneCount = 29;
      for (int i = 0; i < s.boneCount; ++i) {
        TContainerSkeleton::Bone b;
        b.name = std::string(name) + "-B" + std::to_string(i);
        // The bones form one unbranched chain: bone 0 has the parent NULL, bone 5 of the adult
        // skeleton has adult-skeleton-B4.
        b.parent = i == 0 ? std::string("NULL") : std::string(name) + "-B" + std::to_string(i - 1);
        s.bones.push_back(b);
      }
      l->loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain);
    }
    return l;
  }();
  return *list;
}

// Writes the library once: poses with comments, each with a 128 x 96 picture of a smooth
// figure on a flat background, so the pictures take every coding.
std::string libraryPath() {
  static const std::string path = [] {
    // Being static, the folder outlives this lambda and is removed at normal process exit. The
    // process id in its name keeps runs side by side apart, and the error code keeps a failed
    // removal from throwing out of the destructor.
    static const struct Folder {
      std::filesystem::path path = std::filesystem::temp_directory_path() /
                                   ("tavorin-bench-psl-" + std::to_string(getpid()));
      Folder() { std::filesystem::create_directories(path); }
      ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } scratch;
    const auto& folder = scratch.path;
    const std::string file = (folder / "bench.psl").string();
    TPoseLibrary library;
    library.create(skeletons(), nullptr);
    TPose pose;
    skeletons().restPose(0, pose);
    for (int i = 0; i < kPoses; ++i) {
      for (int j = 0; j < 29; ++j) {
        // Cosine and sine of one angle keep the quaternion at unit length. Bone 5 of pose 10 gets
        // the angle 0.15.
        const float a = 0.01f * static_cast<float>(i + j);
        pose.setRotation(j, TQuaternion{std::cos(a), std::sin(a), 0, 0});
      }
      library.addPose(("Pose " + std::to_string(i)).c_str(), pose, i % 2,
                      i % 3 ? nullptr : "A comment on this pose, long enough for two lines.....");
    }
    library.save(file.c_str());
    for (int i = 0; i < kPoses; ++i) {
      TPoseImage image;
      image.setSize(128, 96);
      for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
          // The half-width grows with i % 20: picture 0 fills columns 55 to 73, picture 19 columns
          // 36 to 92, both in rows 11 to 89.
          const bool figure = std::abs(x - 64) < 10 + (i % 20) && y > 10 && y < 90;
          const uint32_t colour =
              figure ? 0x304050u + static_cast<uint32_t>((x * 3 + y * 5 + i) % 200) : 0xD8E9ECu;
          // Pictures 2, 5, 8 and so on swap the axes, so the figure lies on its side. The scaling
          // keeps the swapped coordinates inside 128 x 96: y = 95 gives column 126, x = 127 gives
          // row 95.
          image.setPixel(i % 3 == 2 ? y * 128 / 96 : x, i % 3 == 2 ? x * 96 / 128 : y, colour);
        }
      }
      image.valid = true;
      // The pose is looked up by the name and i % 2 it was added with, so the picture does not
      // rely on i being its index.
      library.storeImage(library.findPose(("Pose " + std::to_string(i)).c_str(), i % 2), image);
    }
    library.save(nullptr);
    return file;
  }();
  return path;
}

double seconds(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void BM_PoseLibraryLoad(benchmark::State& state) {
  const std::string path = libraryPath();
  const std::string pictures = TPoseLibrary::picturePath(path);
  double loadSeconds = 0, readSeconds = 0;
  size_t bytes = 0, records = 0;
  for (auto _ : state) {
    auto start = TClock::now();
    std::vector<uint8_t> text, picture;
    platform::readFile(path, text);
    platform::readFile(pictures, picture);
    benchmark::DoNotOptimize(picture.data());
    readSeconds += seconds(start);
    // Overwritten each time, not summed, so the counters describe one load.
    bytes = text.size() + picture.size();

    TPoseLibrary library;
    // The clock starts after the empty library is constructed, so only load is timed. With
    // UseManualTime that is the time reported; the reading shows only in the ratio.
    start = TClock::now();
    const char* message = library.load(path, skeletons());
    const double elapsed = seconds(start);
    loadSeconds += elapsed;
    state.SetIterationTime(elapsed);
    if (message) state.SkipWithError(message);
    records = library.pictures().entries().size();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["pictures"] = static_cast<double>(records);
  state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
}

BENCHMARK(BM_PoseLibraryLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
