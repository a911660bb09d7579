/*
 * Implements the face list's two stores, of which the mode chosen by reset decides the one that
 * add, reserve and counting work on, along with corner editing and the growth counters that every
 * growable array shares.
 */
#include "mesh/MeshTypes.h"

TVertexArrayStats& vertexArrayStats() {
  static TVertexArrayStats stats;
  return stats;
}

// Group and material belong to the whole face, so the last corner set decides them.
void TMeshFace::setCorner(int corner, int32_t v, int32_t n, int32_t t, int32_t g, int32_t m) {
  if (corner < 0 || corner > 2) return;
  vertex[corner] = v;
  normal[corner] = n;
  texture[corner] = t;
  group = g;
  material = m;
  chain[0] = chain[1] = chain[2] = -1;
  visible = 1;
  smooth = 0;
}

void TMeshFace::copyCorner(int from, int to) {
  if (from < 0 || from > 2 || to < 0 || to > 2) return;
  vertex[to] = vertex[from];
  normal[to] = normal[from];
  texture[to] = texture[from];
}

// Both stores are emptied, so no face of the former mode survives a switch.
void TFaceList::reset(Mode mode) {
  mode_ = mode;
  compact_.clear();
  full_.clear();
}

void TFaceList::setGrowBy(int n) {
  compact_.setGrowBy(n);
  full_.setGrowBy(n);
}

bool TFaceList::reserve(int64_t n) {
  // The compact store keeps one face more than it needs.
  return compact() ? compact_.reserve(n + 1) : full_.reserve(n);
}

// In compact mode the indices must lie in 0..65535, since they are stored in 16 bits.
bool TFaceList::add(int32_t a, int32_t b, int32_t c) {
  if (compact()) {
    if (!reserve(1)) return false;
    TCompactFace face;
    face.v[0] = static_cast<uint16_t>(a);
    face.v[1] = static_cast<uint16_t>(b);
    face.v[2] = static_cast<uint16_t>(c);
    return compact_.push(face);
  }
  TMeshFace face;
  const int32_t corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) face.setCorner(i, corners[i], corners[i], corners[i], 0, 0);
  return full_.push(face);
}

// Goes to the full store whatever the mode, so size() sees it only in full mode.
bool TFaceList::addFull(const TMeshFace& face) {
  return full_.push(face);
}

int TFaceList::countFaces() const {
  if (compact()) return compact_.count();
  int n = 0;
  for (const TMeshFace& f : full_)
    if (f.visible) ++n;
  return n;
}
