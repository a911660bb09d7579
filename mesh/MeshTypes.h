// The records a skinned mesh is made of: vertices, growable vertex arrays, the face list in
// its two modes, vertex groups (main, blend and morph targets) and the texture handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One vertex record. The same layout serves positions, normals, texture coordinates
// (u, v, 0), blended vertices, morph targets and the de-duplication table.
struct TMeshVertex {
  uint8_t flags = 0;  // 0 when made by a reader; carried through part records unchanged
  int8_t bone = 0;    // skeleton bone that moves this vertex (0 when the mesh is not bound)
  int32_t link = -1;  // next record in the same de-duplication bucket, -1 ends the chain
  float x = 0, y = 0, z = 0;
  // Blended vertex and morph target: the main vertex it is mixed into. Main vertex during
  // SKN conversion: the index of the converted vertex.
  uint16_t target = 0;
  float weight = 0;    // blended vertex: blend weight 0..1
  int32_t chain = -1;  // main vertex during SKN conversion: head of the vertex's face chain

  TMeshVertex() = default;
  TMeshVertex(float px, float py, float pz) : x(px), y(py), z(pz) {}
};

// Counts of vertex array growth, for the diagnostics dump.
struct TVertexArrayStats {
  int64_t allocations = 0;
  int64_t elements = 0;
};
TVertexArrayStats& vertexArrayStats();

// A growable array of elements that only grows: clearing keeps the storage. Making room for
// n more when fewer are free allocates count + grow-by + n + 32 elements.
template <typename T>
class TGrowArray {
 public:
  int count() const { return static_cast<int>(items_.size()); }
  int capacity() const { return static_cast<int>(items_.capacity()); }
  bool empty() const { return items_.empty(); }
  void setGrowBy(int n) { growBy_ = n < 0 ? 0 : n; }
  int growBy() const { return growBy_; }

  // Room for n more elements; false (nothing changed) when memory cannot be had.
  bool reserve(int64_t n) {
    if (n < 0) return false;
    const uint64_t need = items_.size() + static_cast<uint64_t>(n);
    if (need <= items_.capacity()) return true;
    const uint64_t grown = need + static_cast<uint64_t>(growBy_) + 32;
    if (grown > items_.max_size()) return false;
    try {
      items_.reserve(static_cast<size_t>(grown));
    } catch (...) {
      return false;
    }
    vertexArrayStats().allocations += 1;
    vertexArrayStats().elements += static_cast<int64_t>(items_.capacity());
    return true;
  }
  // Sets the count to n (new elements default-initialised); false when memory fails.
  bool resize(int64_t n) {
    if (n < 0) return false;
    if (n > count() && !reserve(n - count())) return false;
    items_.resize(static_cast<size_t>(n));
    return true;
  }
  bool push(const T& item) {
    if (!reserve(1)) return false;
    items_.push_back(item);
    return true;
  }
  void clear() { items_.clear(); }

  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
  int growBy_ = 0;
};

using TVertexArray = TGrowArray<TMeshVertex>;

// One deformed vertex as drawing and the exports read it.
struct TOutputVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};
using TOutputArray = TGrowArray<TOutputVertex>;

// A triangle in full mode: positions, normals and texture coordinates indexed per corner.
struct TMeshFace {
  int32_t vertex[3] = {0, 0, 0};
  int32_t normal[3] = {0, 0, 0};
  int32_t texture[3] = {-1, -1, -1};  // -1: none
  int32_t chain[3] = {-1, -1, -1};    // next face that uses the same position as the corner
  int32_t group = -1;                 // index into the group-name table, -1: none
  int32_t material = -1;              // index into the same table, -1: none
  uint8_t scratch = 0;
  uint8_t visible = 1;  // only visible faces are counted, deformed, drawn and exported
  uint8_t smooth = 0;   // kept in part records, not interpreted

  // Sets one corner; clears the chain links, makes the face visible and not smooth.
  void setCorner(int corner, int32_t v, int32_t n, int32_t t, int32_t g, int32_t m);
  // Copies one corner's vertex, normal and texture indices onto another corner.
  void copyCorner(int from, int to);
};

// Three 16-bit vertex indices: the same index selects position, normal and texture coordinate.
struct TCompactFace {
  uint16_t v[3] = {0, 0, 0};
};

class TFaceList {
 public:
  enum class Mode { kCompact, kFull };

  // Clears the faces and chooses the mode; storage is kept.
  void reset(Mode mode);
  Mode mode() const { return mode_; }
  bool compact() const { return mode_ == Mode::kCompact; }
  void setGrowBy(int n);

  // Room for n more faces in the current mode.
  bool reserve(int64_t n);
  // Compact: stores the three indices; full: a face whose corners take the given vertex
  // index for position, normal and texture, group and material 0, visible and not smooth.
  bool add(int32_t a, int32_t b, int32_t c);
  bool addFull(const TMeshFace& face);

  // Compact: every face; full: the visible faces.
  int countFaces() const;
  // Stored faces, visible or not.
  int size() const { return compact() ? compact_.count() : full_.count(); }

  TGrowArray<TCompactFace>& compactFaces() { return compact_; }
  const TGrowArray<TCompactFace>& compactFaces() const { return compact_; }
  TGrowArray<TMeshFace>& fullFaces() { return full_; }
  const TGrowArray<TMeshFace>& fullFaces() const { return full_; }

 private:
  Mode mode_ = Mode::kCompact;
  TGrowArray<TCompactFace> compact_;
  TGrowArray<TMeshFace> full_;
};

// A set of vertices with their normals (element i of both belongs together).
struct TVertexGroup {
  int32_t channel = 0;  // morph channel index (morph targets only)
  TVertexArray positions;
  TVertexArray normals;
  TVertexGroup* next = nullptr;  // next morph target of a mesh or of the free list
  uint8_t flags = 0;

  void clear() {
    positions.clear();
    normals.clear();
  }
};

// A mesh's texture: whether one is held and its OpenGL texture name.
struct TTextureHandle {
  uint8_t loaded = 0;
  uint32_t name = 0;
};
