// A skinned mesh part: its vertices bound to the bones of a skeleton, optional blended
// vertices and morph targets, faces and a texture; and the readers that fill it from the
// game's SKN text and BMF binary meshes, from part records (the ".ske" override files) and
// from the catalogue.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "mesh/MeshTypes.h"
#include "model/IntStream.h"
#include "model/Math.h"
#include "model/NameTable.h"

struct TMeshContext;

namespace mesh_messages {
inline constexpr const char* kOpen = "Failed to open file";
inline constexpr const char* kEof = "Unexpected EOF";
inline constexpr const char* kInvalid = "Invalid data";
inline constexpr const char* kUnknownPart = "Unknown part name";
inline constexpr const char* kMemory = "Out of memory";
inline constexpr const char* kUnexpectedName = "Unexpected name";
inline constexpr const char* kTexture = "Failed to load texture";
inline constexpr const char* kNoEntity = "No entity found";
inline constexpr const char* kMorphs = "Wrong number of morphs";
}  // namespace mesh_messages

// One binding of a mesh file: a range of main vertices and a range of blended vertices that
// follow one bone of the file.
struct TMeshBinding {
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  int32_t firstBlend = -1;
  int32_t blendCount = 0;
};

class TMesh {
 public:
  static constexpr int kMaxFileBones = 42;
  static constexpr int kNoBlend = 30000;

  TMesh() = default;
  TMesh(const TMesh&) = delete;
  TMesh& operator=(const TMesh&) = delete;
  ~TMesh();

  // Clears everything but the texture handle; morph targets go to the shared free list.
  void reset(TFaceList::Mode mode, bool skinned);

  // The most an SKN or BMF file is read: a part numbers its vertices with 16 bits, so it holds
  // at most 65 536 main and as many blended vertices, the faces between them and 42 bone
  // names; that is some 15 MB as SKN text and 5 MB as BMF, and the game's skins are a few
  // hundred kilobytes. A larger file is invalid, refused without being read.
  static constexpr uint64_t kMeshFileBound = uint64_t{64} << 20;
  const char* readSkn(const std::string& path, int skeleton);
  const char* readSknBytes(std::span<const uint8_t> bytes, int skeleton);
  const char* readBmf(const std::string& path, int skeleton);
  const char* readBmfBytes(std::span<const uint8_t> bytes, int skeleton);
  // The most a ".ske" part record file is read: a part numbers its vertices with 16 bits, so
  // it holds at most 65 536 positions, normals and texture points of a few values each, the
  // faces between them and its morph channel names; 64 MB is far past any of them. A larger
  // file is invalid, refused without being read.
  static constexpr uint64_t kRecordFileBound = uint64_t{64} << 20;
  // The part record of a ".ske" override file; morph channel names are added to names.
  const char* readRecord(const std::string& path, TNameTable& names);
  const char* readRecordBytes(std::span<const uint8_t> bytes, TNameTable& names);
  // The same from a stream bound to bytes or a memory ring.
  const char* readRecordFrom(TIntStream& in, TNameTable& names);
  // Writes this mesh as a part record, its morph channels named from names.
  void writeRecord(TIntStream& stream, const TNameTable& names) const;
  bool writeRecordFile(const std::string& path, const TNameTable& names) const;

  // Loads the file into this mesh's texture with the context's texture loader.
  const char* readTexture(const std::string& path);
  const char* readTextureBytes(std::span<const uint8_t> bytes);
  // Loads the catalogue entry (mesh or texture); true on failure, the context's error text
  // says why.
  bool loadPart(int catalogueIndex, int skeleton);
  // 3: load the context's current selection; 10: reload the texture; 39: reset.
  void notify(int code, int skeleton);

  // Full faces: one de-duplicated flat normal per face.
  void buildFlatNormals();
  // Widens the box by every main position (reset: starts from +-10000).
  void boundingBox(TVector3& min, TVector3& max, bool reset) const;
  // Full faces: links every face into the chains of its corners' vertices; the number of
  // faces with three distinct valid corners.
  int faceChains();
  // One colour string ("%-12d" of a random colour) for each group name that has none.
  void addColourStrings(bool renew);

  int morphCount() const;
  // The skeleton bones the vertices use, ascending (main, blended and morph vertices).
  std::vector<int> bonesUsed() const;

  uint8_t skinned = 1;
  uint8_t loaded = 0;
  int meshIndex = -1;
  int textureIndex = -1;
  TNameTable groupNames;
  TNameTable colourStrings;
  TIntStream stream;
  TTextureHandle texture;
  TVertexGroup main;
  TVertexArray uvs;
  TVertexGroup blend;
  TVertexGroup* morphs = nullptr;  // newest first
  TFaceList faces;

 private:
  const char* bind(const int* boneMap, int mapCount, const TMeshBinding* bindings, int count);
  const char* checkFaces() const;
  const char* sknBody(std::span<const uint8_t> bytes, int skeleton);
  const char* bmfBody(std::span<const uint8_t> bytes, int skeleton);
  const char* recordBody(TIntStream& in, TNameTable& names, TMeshContext& context);
  TVertexGroup* takeMorphNode();
  void releaseMorphs();
};

// De-duplicated add of a point to an array used as a set: the index of an equal point
// (within 1e-6 on every axis) or of the point appended; -1 when memory fails.
int addUniquePoint(TVertexArray& set, float x, float y, float z);

// The box of every output vertex.
void outputBoundingBox(const TOutputArray& output, TVector3& min, TVector3& max, bool reset);
