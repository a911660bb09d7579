// The binary mesh format BMF: skin and texture names, bone names, faces, bindings, texture
// coordinates, blends and vertices, read in two passes (counts, then data) into buffers that
// are kept between files and only grow.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bmf_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kEnd = "Run off end of file";
}  // namespace bmf_messages

struct TBmfBinding {
  int32_t bone = 0;  // read and ignored: binding j belongs to bone name j
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  int32_t firstBlend = -1;
  int32_t blendCount = 0;
};

class TBmfReader {
 public:
  static constexpr size_t kMaxString = 99;
  static constexpr int kKeptNames = 64;
  static constexpr int kKeptBindings = 64;
  static constexpr int kVertexFloats = 8;

  // Files are read by the mesh, within its bound for mesh files.
  const char* read(std::span<const uint8_t> bytes);

  std::string skinName;
  std::string textureName;
  int32_t boneCount = 0;
  std::vector<std::string> boneNames;  // the first 64
  int32_t faceCount = 0;
  std::vector<int32_t> faces;  // three indices a face; at least max(F, 750) + 20 faces
  int32_t bindingCount = 0;
  std::array<TBmfBinding, kKeptBindings> bindings{};
  int32_t uvCount = 0;      // main vertices
  int32_t blendCount = 0;   // blended vertices
  int32_t vertexCount = 0;  // as the file says
  // Eight floats a vertex: x y z nx ny nz, then u v (main) or weight, target + 0.1 (blended).
  std::vector<float> vertices;

  const float* vertex(int i) const { return vertices.data() + static_cast<size_t>(i) * 8; }
  // The main vertex a blended vertex (0-based among the blended) mixes into.
  int blendTarget(int j) const;
  float blendWeight(int j) const { return vertex(uvCount + j)[6]; }

 private:
  const char* pass(std::span<const uint8_t> bytes, bool counting);
};
