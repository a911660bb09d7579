// The workspace file "\\Tavorin7.ind" read by its owners: the camera and lights, the file
// catalogue's search paths and remembered folders, and the view's graphics options.
#include <cstddef>
#include <cstdint>

#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "model/LightRig.h"
#include "model/TokenLine.h"
#include "render/ViewScene.h"
#include "shell/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLightRig lights;
  TFileCatalogue catalogue;
  TGraphicsOptions options;
  TTokenLine scratch;
  TByteCursor text(data, size);
  readWorkspaceSections(
      text, {[&](const char* first, TByteCursor& t) {
               return lights.readCameraSection(first, scratch, t);
             },
             [&](const char* first, TByteCursor& t) {
               TTokenLine tag;
               tag.splitString(first, ' ');
               return catalogue.readWorkspaceSection(tag, t);
             },
             [&](const char* first, TByteCursor& t) { return options.readSection(first, t); }});
  return 0;
}
