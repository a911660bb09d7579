// Drives the SKN text mesh reader from arbitrary bytes, then the operations a loaded mesh
// offers (bounding box, bones used, part record written to a memory ring and read back).
#include <cstddef>
#include <cstdint>
#include <span>

#include "MeshFuzzing.h"

using mesh_fuzzing::context;
using mesh_fuzzing::exercise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setCurrentMeshContext(&context());
  TMesh mesh;
  if (mesh.readSknBytes(std::span(data, size), 0) == nullptr) exercise(mesh);
  return 0;
}
