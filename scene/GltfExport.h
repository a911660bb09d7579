// glTF 2.0 export of a dressed figure: its parts as one skinned mesh (a primitive per part,
// each with its texture as a PNG picture), its skeleton as nodes, and its current animation
// (a skill or keyframes) sampled at every frame, one rotation channel per animated joint
// (and a translation channel for the root and pelvis when they move).
//
// A path ending in ".glb" (any case) gets the binary form with everything inside; any other
// gets the JSON form with its buffer inside and the pictures beside it, named after the file
// ("sim.gltf": "sim_0.png", "sim_1.png", ...). The vertices are bound in the skeleton's rest
// pose; the nodes stand in the figure's shown pose. Positions are the figure's own space.
#pragma once

#include <string>

class TFigure;

// What an export wrote.
struct TGltfSummary {
  int primitives = 0;
  int vertices = 0;
  int triangles = 0;
  int joints = 0;
  int channels = 0;  // animation channels
  int frames = 0;    // keys of each channel
  int pictures = 0;
};

// nullptr on success, else the message.
const char* exportGltf(TFigure& figure, const std::string& path, TGltfSummary* summary = nullptr);

namespace gltf_messages {
inline constexpr const char* kNotBuilt = "This build has no glTF export";
inline constexpr const char* kNothing = "Nothing to export";
inline constexpr const char* kWrite = "Failed to open output file";
}  // namespace gltf_messages
