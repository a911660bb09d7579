/*
 * Moves mesh vertices by their bone matrices, mixes blend and morph vertices into them, and leaves
 * the result in the output array of the current mesh context. deformMesh picks the path: a compact
 * mesh yields one output vertex per main vertex, a full one three per visible face. Both transform
 * the main vertices first, then mix in the blend group and after it the morphs in list order, so
 * each mix works on the result of the one before. Every run empties the shared output array, so
 * results must be used before the next mesh is deformed.
 */
#include "mesh/Deform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"

namespace {

constexpr int kNone = TMesh::kNoBlend;

TVector3 position(const TMeshVertex& v) {
  return {v.x, v.y, v.z};
}

// Empties the output array and sizes it to n, keeping its storage.
bool prepareOutput(TOutputArray& output, int n) {
  output.clear();
  output.reserve(1000);
  output.clear();
  return output.resize(n);
}

// For every main vertex, the last vertex of the group that targets it (kNone when none).
void targetMap(const TVertexArray& group, int count, int mainCount, std::vector<int>& map) {
  map.assign(static_cast<size_t>(std::max(mainCount, 0)), kNone);
  for (int j = 0; j < count; ++j) {
    const int t = group[j].target;
    if (t < mainCount) map[static_cast<size_t>(t)] = j;
  }
}

float groupWeight(const TMeshContext& context, const TPose& pose, const TVertexGroup& morph) {
  // In mode 2 each morph is applied at full weight, whatever the pose says.
  return context.morphModeValue() == 2 ? 1.0f : morphWeight(pose, morph.channel);
}

void deformCompact(TMesh& mesh, TMeshContext& context, const TBoneMatrixSet& matrices,
                   const TPose& pose) {
  TOutputArray& out = context.output;
  // One index addresses position, normal and texture coordinate alike here, so the shortest of the
  // three arrays sets the count.
  const int n =
      std::min({mesh.main.positions.count(), mesh.main.normals.count(), mesh.uvs.count()});
  if (!prepareOutput(out, n)) return;
  for (int i = 0; i < n; ++i) {
    const TMeshVertex& p = mesh.main.positions[i];
    const TVertexTransform t = vertexTransform(mesh, matrices, p.bone);
    if (!t.point) continue;
    TVector3 v = position(p);
    TVector3 normal = position(mesh.main.normals[i]);
    t.point->transformPoint(v);
    t.normal->transformPoint(normal);
    TOutputVertex& o = out[i];
    o.x = v.x, o.y = v.y, o.z = v.z;
    o.nx = normal.x, o.ny = normal.y, o.nz = normal.z;
    o.u = mesh.uvs[i].x, o.v = mesh.uvs[i].y;
  }

  auto mixGroup = [&](const TVertexGroup& group, bool ownWeight, float weight) {
    const int count = std::min(group.positions.count(), group.normals.count());
    for (int j = 0; j < count; ++j) {
      const TMeshVertex& p = group.positions[j];
      if (p.target >= n) continue;
      const TVertexTransform t = vertexTransform(mesh, matrices, p.bone);
      if (!t.point) continue;
      TVector3 v = position(p);
      TVector3 normal = position(group.normals[j]);
      t.point->transformPoint(v);
      t.normal->transformPoint(normal);
      // Several group vertices may target the same main vertex; each is mixed in turn into what
      // the earlier ones left.
      mixOutputVertex(out[p.target], v, normal, ownWeight ? p.weight : weight);
    }
  };
  if (context.blendOn()) mixGroup(mesh.blend, true, 0);
  for (const TVertexGroup* morph = mesh.morphs; morph; morph = morph->next) {
    mixGroup(*morph, false, groupWeight(context, pose, *morph));
  }
}

void deformFull(TMesh& mesh, TMeshContext& context, const TBoneMatrixSet& matrices,
                const TPose& pose) {
  TOutputArray& out = context.output;
  if (!prepareOutput(out, 3 * mesh.faces.countFaces())) return;
  const TGrowArray<TMeshFace>& faces = mesh.faces.fullFaces();
  int k = 0;
  for (int f = 0; f < faces.count(); ++f) {
    if (!faces[f].visible) continue;
    // Visible faces are packed together: if face 1 is hidden, face 2 fills entries 3 to 5.
    for (int c = 0; c < 3; ++c) transformCorner(mesh, matrices, f, c, out[3 * k + c]);
    ++k;
  }

  const int mainCount = mesh.main.positions.count();
  // Refilled by targetMap for each group. Being static, it is shared by all calls, so two full
  // meshes must not be deformed at the same time.
  static std::vector<int> map;  // shared scratch, only grows
  // Positions of the group mixed into every corner whose main vertex it targets.
  auto mixGroup = [&](const TVertexGroup& group, bool ownWeight, float weight) {
    // The map holds one group vertex per main vertex, so if vertices 3 and 8 both target 5, only 8
    // is mixed in, unlike in the compact path.
    targetMap(group.positions, group.positions.count(), mainCount, map);
    int slot = 0;
    for (int f = 0; f < faces.count(); ++f) {
      if (!faces[f].visible) continue;
      // slot has to follow the packing used above: hidden faces take no entries, and a corner that
      // is skipped by continue still advances it.
      for (int c = 0; c < 3; ++c, ++slot) {
        const int vi = faces[f].vertex[c];
        if (vi < 0 || vi >= mainCount || map[static_cast<size_t>(vi)] == kNone) continue;
        const TMeshVertex& p = group.positions[map[static_cast<size_t>(vi)]];
        const TVertexTransform t = vertexTransform(mesh, matrices, p.bone);
        if (!t.point) continue;
        TVector3 v = position(p);
        t.point->transformPoint(v);
        TOutputVertex& o = out[slot];
        const float w = ownWeight ? p.weight : weight;
        o.x = w * v.x + (1 - w) * o.x;
        o.y = w * v.y + (1 - w) * o.y;
        o.z = w * v.z + (1 - w) * o.z;
      }
    }
  };
  if (context.blendOn() && mesh.blend.positions.count() > 0) mixGroup(mesh.blend, true, 0);
  for (const TVertexGroup* morph = mesh.morphs; morph; morph = morph->next) {
    mixGroup(*morph, false, groupWeight(context, pose, *morph));
  }
}

}  // namespace

// A mesh without skin moves as a whole by the placement matrices, whatever bone its vertices name.
// A bone number out of range gives null pointers, so callers test point before using either
// matrix.
TVertexTransform vertexTransform(const TMesh& mesh, const TBoneMatrixSet& matrices, int bone) {
  if (!mesh.skinned) return {&matrices.placement, &matrices.placementRotation};
  if (bone < 0 || bone >= kMaxBones) return {};
  return {&matrices.bones[bone], &matrices.rotations[bone]};
}

void mixOutputVertex(TOutputVertex& o, const TVector3& p, const TVector3& n, float w) {
  o.x = w * p.x + (1 - w) * o.x;
  o.y = w * p.y + (1 - w) * o.y;
  o.z = w * p.z + (1 - w) * o.z;
  o.nx = w * n.x + (1 - w) * o.nx;
  o.ny = w * n.y + (1 - w) * o.ny;
  o.nz = w * n.z + (1 - w) * o.nz;
  // Mixing shortens normals: two perpendicular unit normals mixed half and half have length 0.71.
  // Opposite ones can cancel out, and the limit avoids dividing by a length near zero.
  const float length = std::sqrt(o.nx * o.nx + o.ny * o.ny + o.nz * o.nz);
  if (length > 1e-6f) o.nx /= length, o.ny /= length, o.nz /= length;
}

// The first entry with a matching id counts. A channel the pose does not mention weighs 0, which
// leaves the positions as they were.
float morphWeight(const TPose& pose, int channel) {
  for (const TMorphWeight& m : pose.morphs()) {
    if (m.id == channel) return m.weight;
  }
  return 0;
}

void deformMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose) {
  TMeshContext* context = currentMeshContext();
  if (!mesh.loaded || !context) return;
  if (mesh.faces.compact()) {
    deformCompact(mesh, *context, matrices, pose);
  } else {
    deformFull(mesh, *context, matrices, pose);
  }
}

// A full mesh without blend or morph vertices needs no mixing, so each of its corners can be had
// from transformCorner alone.
bool deformsBeforeDrawing(const TMesh& mesh) {
  return mesh.faces.compact() || mesh.blend.positions.count() > 0 || mesh.morphs != nullptr;
}

void transformCorner(const TMesh& mesh, const TBoneMatrixSet& matrices, int face, int corner,
                     TOutputVertex& out) {
  const TMeshFace& f = mesh.faces.fullFaces()[face];
  const int vi = f.vertex[corner];
  const int ni = f.normal[corner];
  // Position, normal and texture each have their own index. Without a valid position and normal,
  // out is left untouched, while a bad texture index only gives 0, 0.
  if (vi < 0 || vi >= mesh.main.positions.count() || ni < 0 || ni >= mesh.main.normals.count()) {
    return;
  }
  const TMeshVertex& p = mesh.main.positions[vi];
  const TVertexTransform t = vertexTransform(mesh, matrices, p.bone);
  if (!t.point) return;
  TVector3 v = position(p);
  TVector3 normal = position(mesh.main.normals[ni]);
  t.point->transformPoint(v);
  t.normal->transformPoint(normal);
  out.x = v.x, out.y = v.y, out.z = v.z;
  out.nx = normal.x, out.ny = normal.y, out.nz = normal.z;
  const int ti = f.texture[corner];
  if (ti >= 0 && ti < mesh.uvs.count()) {
    out.u = mesh.uvs[ti].x, out.v = mesh.uvs[ti].y;
  } else {
    out.u = 0, out.v = 0;
  }
}

void TMeshDeformer::deform(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) {
  deformMesh(part, matrices, pose);
}

void TMeshDeformer::deformAndDraw(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) {
  // For a mesh that needs no deforming first, the output array keeps its earlier contents, so it
  // must not be taken for this part's result.
  if (deformsBeforeDrawing(part)) deformMesh(part, matrices, pose);
}
