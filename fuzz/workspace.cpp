// The workspace file "\\Tavorin7.ind" read by its owners: the camera and lights, the file
// catalogue's search paths and remembered folders, and the view's graphics options.
#include <cstddef>
#include <cstdint>

#include "fuzz/WorkspaceOwners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWorkspaceOwners owners;
  TByteCursor text(data, size);
  readWorkspaceSections(text, owners.readers());
  return 0;
}
