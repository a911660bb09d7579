// Drives the figure record reader of the sequencer state file from arbitrary text, then poses
// and writes the figures it read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "scene/Figure.h"

namespace {

// A three-bone adult skeleton in the game's text layout.
const char kSkeleton[] =
    "// skeleton\nversion 300\nskeleton\nbones follow\n3\n"
    "ROOT\nNULL\nprops 0\n| 0 0 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n"
    "PELVIS\nROOT\nprops 0\nx\ny\nz\n| 0 1 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n"
    "HEAD\nPELVIS\nprops 0\n| 0 0.5 0 |\n| 0 0 0 1 |\na\nb\nc\nd\ne\n";

TSkeletonList& skeletons() {
  static TSkeletonList list;
  static const bool loaded = list.loadTextSkeleton("\\GameData\\adult-skeleton.cmx",
                                                   reinterpret_cast<const uint8_t*>(kSkeleton),
                                                   sizeof kSkeleton - 1, nullptr) == nullptr;
  (void)loaded;
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFigureContext context;
  context.skeletons = &skeletons();
  context.spinMode = size % 3;
  TFigureSet figures;
  context.figures = &figures;
  figures.setContext(&context);

  TByteCursor text(data, size);
  TTokenLine tokens;
  figures.readFigureRecords(tokens, text);
  figures.updateAll();
  static FILE* sink = std::tmpfile();
  if (sink) {
    std::rewind(sink);
    figures.writeFigureRecords(sink);
  }
  return 0;
}
