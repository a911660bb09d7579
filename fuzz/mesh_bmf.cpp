// Drives the BMF binary mesh reader from arbitrary bytes (its two passes and kept buffers),
// then the operations a loaded mesh offers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "MeshFuzzing.h"

using mesh_fuzzing::context;
using mesh_fuzzing::exercise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setCurrentMeshContext(&context());
  TMesh mesh;
  if (mesh.readBmfBytes(std::span(data, size), 0) == nullptr) exercise(mesh);
  return 0;
}
