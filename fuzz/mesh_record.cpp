// Drives the part record reader from arbitrary bytes; a record that loads is written again,
// read back from a memory ring, and its full-face operations run.
#include <cstddef>
#include <cstdint>
#include <span>

#include "MeshFuzzing.h"

using mesh_fuzzing::context;
using mesh_fuzzing::exercise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setCurrentMeshContext(&context());
  TMesh mesh;
  if (mesh.readRecordBytes(std::span(data, size), *context().morphNames) == nullptr) {
    exercise(mesh);
    mesh.faceChains();
    mesh.buildFlatNormals();
  }
  return 0;
}
