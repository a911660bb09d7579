// Drives the readers of the world's sections from arbitrary text, as the workspace and figure
// state files offer them: each line's first token goes to the "<camera>" reader, and a
// "<figure>" line hands the rest of its section to the figure set. The records read are then
// used and written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/ByteCursor.h"
#include "model/LightRig.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"
#include "scene/Figure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLightRig lights;
  TFigureSet figures;
  TByteCursor text(data, size);
  TTokenLine tokens;
  while (tokens.readNonEmptyLine(text, ' ') >= 0) {
    if (lights.readCameraSection(tokens.token(0), tokens, text)) continue;
    if (platform::equalsNoCase(tokens.token(0), "<figure>")) figures.readState(tokens, text);
  }

  // Every record's values go through the operations that use them.
  for (int code = 0; code < 7; ++code) {
    lights.setSelection(code);
    lights.itemValues();
    lights.currentPreset();
  }
  for (int n = 0; n < 4; ++n) {
    lights.records[n].recompute();
    lights.records[n].memorySlot(1, static_cast<int>(size % 6));
  }
  lights.mouseDrag(TLightRig::kPress, static_cast<int>(size), 0, 0);
  lights.mouseDrag(TLightRig::kMove, 0, static_cast<int>(size), -static_cast<int>(size));
  for (int i = 0; i < figures.count(); ++i) {
    TMatrix4 placement;
    figures.figure(i)->buildPlacement(placement, false);
  }
  static FILE* sink = std::tmpfile();
  if (sink) {
    std::rewind(sink);
    lights.writeCameraSection(sink);
    figures.writeState(sink);
  }
  return 0;
}
