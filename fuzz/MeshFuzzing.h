// What the mesh reader fuzz targets share: a skeleton with the bone names of the game's
// people for the readers to map names to, and the operations run on a mesh that loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Skeleton.h"

namespace mesh_fuzzing {

// A skeleton with the bone names of the game's people, for the readers to map names to.
const char* const kBones[] = {"ROOT",  "PELVIS", "SPINE", "SPINE1", "NECK",  "HEAD",
                              "L_ARM", "L_HAND", "R_ARM", "R_HAND", "L_LEG", "R_LEG"};

inline TMeshContext& context() {
  static TSkeletonList skeletons;
  static TNameTable morphNames;
  static TMeshContext context;
  if (!context.skeletons) {
    std::string text = "// skeleton\nversion 300\nskeleton\nbones follow\n12\n";
    for (size_t i = 0; i < std::size(kBones); ++i) {
      text += std::string(kBones[i]) + "\n" + (i ? "ROOT" : "NULL") + "\nprops 0\n";
      if (i == 1) text += "extra 1\nextra 2\nextra 3\n";
      text += "| 0 0.1 0 |\n| 0 0 0 1 |\na 1\nb 1\nc 1\nd 1\ne 1\n";
    }
    skeletons.loadTextSkeleton("\\GameData\\adult-skeleton.cmx",
                               reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr);
    context.skeletons = &skeletons;
    context.morphNames = &morphNames;
  }
  return context;
}

// What a loaded mesh is used for: its box, its bones and its part record.
inline void exercise(TMesh& mesh) {
  TVector3 min, max;
  mesh.boundingBox(min, max, true);
  (void)mesh.bonesUsed();
  static int32_t ring[1 << 16];
  TIntStream out;
  out.attachRing(ring, 0, static_cast<int>(std::size(ring)));
  mesh.writeRecord(out, *context().morphNames);
  TIntStream in;
  in.attachRing(ring, 0, static_cast<int>(std::size(ring)));
  TMesh back;
  back.readRecordFrom(in, *context().morphNames);
}

}  // namespace mesh_fuzzing
