// Drives OBJ import from arbitrary bytes (a ".rev" companion follows a line "#rev" when the
// input holds one), then what an imported prop is used for: the part writer, the conversion
// to compact faces and the SKN text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "MeshFuzzing.h"
#include "mesh/Obj.h"
#include "mesh/Skn.h"

using mesh_fuzzing::context;
using mesh_fuzzing::exercise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMeshContext& shared = context();
  setCurrentMeshContext(&shared);
  std::span<const uint8_t> obj(data, size);
  std::optional<std::span<const uint8_t>> companion;
  static const char kMark[] = "\n#rev\n";
  const uint8_t* found = std::search(data, data + size, kMark, kMark + sizeof kMark - 1);
  if (found != data + size) {
    const size_t at = static_cast<size_t>(found - data);
    obj = std::span(data, at + 1);
    companion = std::span(data + at + sizeof kMark - 1, size - at - (sizeof kMark - 1));
  }
  TMesh mesh;
  if (importObjBytes(mesh, obj, companion, shared.skeletons, 0, true) != nullptr) return 0;
  exercise(mesh);
  static FILE* sink = std::fopen("/dev/null", "w");
  TBoneMatrixSet identity;
  TPose pose;
  int base = 1;
  writeObjPart(sink, mesh, identity, pose, base, "Prop0", shared.skeletons, 0);
  if (convertToCompact(mesh) == nullptr) {
    std::string text;
    if (sknText(mesh, *shared.skeletons, 0, "prop", text) == nullptr) {
      TMesh back;
      back.readSknBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0);
    }
  }
  return 0;
}
