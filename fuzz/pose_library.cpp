// Drives the pose library reader from arbitrary bytes: the text file of any version, with
// skeletons for the adult, the child and a third skeleton registered after the load, then
// every query on what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/Skeleton.h"
#include "poselib/PoseLibrary.h"

namespace {

const TSkeletonList& skeletons() {
  static TSkeletonList list;
  // The list is filled on the first call and shared by later inputs, which find it no longer
  // empty.
  if (list.count() == 0) {
    auto add = [](const char* path, int bones, bool adult) {
      std::string text =
          "// skeleton\nversion 300\nskeleton\nbones follow\n" + std::to_string(bones) + "\n";
      for (int i = 0; i < bones; ++i) {
        // B0 is the root, and every later bone names it as parent, so the parent always comes
        // earlier in the text.
        text += "B" + std::to_string(i) + "\n" + (i ? "B0" : "NULL") + "\nprops 0\n";
        // The three extra lines follow B1 in the adult text but B0 in the other two.
        if ((i == 1 && adult) || (i == 0 && !adult)) text += "extra 1\nextra 2\nextra 3\n";
        text += "| 0 0.1 0 |\n| 0 0 0 1 |\na 1\nb 1\nc 1\nd 1\ne 1\n";
      }
      list.loadTextSkeleton(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                            nullptr);
    };
    add("\\GameData\\adult-skeleton.cmx", 31, true);
    add("\\GameData\\child-skeleton.cmx", 20, false);
    add("\\GameData\\cat-skeleton.cmx", 5, false);
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPoseLibrary library;
  if (library.loadBytes("C:\\poses\\fuzz.psl", {data, size}, {}, skeletons()) != nullptr) return 0;
  // Three skeletons are registered, so -1 and 3 try an index just outside each end.
  for (int s = -1; s <= 3; ++s) {
    for (int n = 0; const char* name = library.poseName(n, s); ++n) {
      // A listed name must be found again under the same skeleton, but its index need not equal n.
      if (library.poseIndex(name, s) < 0) __builtin_trap();
    }
    for (int n = 0; const char* name = library.subsetName(n, s); ++n) {
      const int index = library.subsetIndex(name, s);
      if (index < 0 || !library.subsetMask(index)) __builtin_trap();
    }
  }
  for (int i = 0; i < library.poseCount(); ++i) {
    (void)library.comment(i);
    (void)library.pose(i)->boneCount();
  }
  (void)library.onlyDefaultPoses();
  // The edits come last because they change what the queries above walk through. Index 0 is passed
  // even when poseCount() is 0.
  library.deletePose(0);
  library.deleteSubset(0);
  library.undoPoseDeletes(true);
  library.undoSubsetDeletes(false);
  return 0;
}
