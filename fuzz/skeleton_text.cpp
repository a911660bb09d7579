// Drives the text skeleton loader and the tokenizer from arbitrary bytes. The first byte
// chooses an adult or a child skeleton, so both line layouts are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/ByteCursor.h"
#include "model/Math.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool adult = data[0] & 1;
  TSkeletonList list;
  const std::string path =
      adult ? "C:\\GameData\\adult-skeleton.cmx" : "/g/GameData/child-skeleton.cmx";
  if (list.loadTextSkeleton(path, data + 1, size - 1, nullptr) == nullptr) {
    TPose pose;
    list.restPose(0, pose);
    TBoneMatrixSet set;
    list.allBoneTransforms(set, 0, pose, true);
    std::vector<uint8_t> block;
    list.appendSkeletonBlock(0, block);
  }

  // Every tokenizer operation on whatever lines the bytes hold.
  TByteCursor text(data + 1, size - 1);
  TTokenLine line;
  for (int n; (n = line.readLine(text, static_cast<char>(data[0]), data[0] & 2)) >= 0;) {
    for (int i = -1; i <= n; ++i) (void)line.token(i);
    (void)line.tokenFloat(0);
    line.rejoinFrom(n / 2);
  }
  TByteCursor matrixText(data + 1, size - 1);
  TMatrix4 m;
  m.read(line, matrixText);
  return 0;
}
