// Small meshes built by hand for the deformation and drawing tests.
#pragma once

#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Skeleton.h"

// A loaded, skinned mesh with compact faces and no vertices yet.
inline void startMesh(TMesh& mesh, TFaceList::Mode mode = TFaceList::Mode::kCompact,
                      bool skinned = true) {
  mesh.reset(mode, skinned);
  mesh.loaded = 1;
}

// One main vertex at p on bone, normal n, texture coordinate (u, v).
inline void addVertex(TMesh& mesh, TVector3 p, int bone, TVector3 n = {0, 0, 1}, float u = 0,
                      float v = 0) {
  TMeshVertex position(p.x, p.y, p.z);
  position.bone = static_cast<int8_t>(bone);
  TMeshVertex normal(n.x, n.y, n.z);
  normal.bone = static_cast<int8_t>(bone);
  mesh.main.positions.push(position);
  mesh.main.normals.push(normal);
  mesh.uvs.push(TMeshVertex(u, v, 0));
}

// A vertex of a blend group or morph target mixed into main vertex target.
inline void addGroupVertex(TVertexGroup& group, TVector3 p, int bone, int target, float weight = 0,
                           TVector3 n = {0, 0, 1}) {
  TMeshVertex position(p.x, p.y, p.z);
  position.bone = static_cast<int8_t>(bone);
  position.target = static_cast<uint16_t>(target);
  position.weight = weight;
  TMeshVertex normal(n.x, n.y, n.z);
  normal.bone = position.bone;
  normal.target = position.target;
  normal.weight = weight;
  group.positions.push(position);
  group.normals.push(normal);
}

// Bone b translated by (b, 10 b, 100 b); the figure placement by (0.5, 0.5, 0.5).
inline TBoneMatrixSet offsetBones() {
  TBoneMatrixSet m;
  for (int b = 0; b < kMaxBones; ++b) m.bones[b].translate(b, 10.f * b, 100.f * b);
  m.placement.translate(0.5f, 0.5f, 0.5f);
  m.boneCount = kMaxBones;
  return m;
}
