/*
 * Finds the mesh face nearest along a ray, with the mesh in its current pose, and the bone that
 * carries most weight at that face. pickMesh deforms the mesh into the context's shared output,
 * runs rayTriangle on its triangles, then sums vertexBoneWeights over the winning corners. Picking
 * therefore overwrites the output left by the mesh deformed before.
 */
#include "mesh/MeshPick.h"

#include <cmath>
#include <map>
#include <vector>

#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"

namespace {

TVector3 sub(const TVector3& a, const TVector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const TVector3& a, const TVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVector3 cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVector3 at(const TOutputVertex& v) {
  return {v.x, v.y, v.z};
}

}  // namespace

// Each vertex starts wholly on its own bone. A blend of weight w scales the present shares by 1 -
// w and adds w to its bone, so the sum stays 1: bone 3 blended with bone 5 at 0.25 gives 0.75 and
// 0.25. Later blends shrink earlier ones, so array order matters.
TVertexBoneWeights vertexBoneWeights(const TMesh& mesh, bool blendOn) {
  const int count = mesh.main.positions.count();
  TVertexBoneWeights weights(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) weights[static_cast<size_t>(i)][mesh.main.positions[i].bone] = 1;
  if (!blendOn) return weights;
  const TVertexArray& blend = mesh.blend.positions;
  for (int j = 0; j < blend.count(); ++j) {
    const TMeshVertex& b = blend[j];
    if (b.target >= count) continue;
    std::map<int, float>& w = weights[b.target];
    for (auto& entry : w) entry.second *= 1 - b.weight;
    w[b.bone] += b.weight;
  }
  return weights;
}

// Gives the distance in lengths of direction, or -1 for a miss; a plane behind the origin also
// gives a negative value. From (0.25, 0.25, 5) along (0, 0, -1) to the triangle (0,0,0), (1,0,0),
// (0,1,0), u and v are 0.25 and the result is 5; doubling direction halves it.
float rayTriangle(const TVector3& origin, const TVector3& direction, const TVector3& a,
                  const TVector3& b, const TVector3& c) {
  const TVector3 e1 = sub(b, a), e2 = sub(c, a);
  const TVector3 p = cross(direction, e2);
  const float det = dot(e1, p);
  // Rejects rays parallel to the plane and triangles without area. The absolute value lets both
  // sides be hit.
  if (std::fabs(det) < 1e-12f) return -1;
  const float inv = 1 / det;
  const TVector3 s = sub(origin, a);
  const float u = dot(s, p) * inv;
  if (u < 0 || u > 1) return -1;
  const TVector3 q = cross(s, e1);
  const float v = dot(direction, q) * inv;
  if (v < 0 || u + v > 1) return -1;
  return dot(e2, q) * inv;
}

bool pickMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose,
              const TVector3& origin, const TVector3& direction, TMeshHit& hit) {
  TMeshContext* context = currentMeshContext();
  if (!mesh.loaded || !context) return false;
  deformMesh(mesh, matrices, pose);
  const TOutputArray& out = context->output;

  // The corners of each triangle: indexes into the output and into the main vertices.
  int bestFace = -1;
  int bestCorners[3] = {0, 0, 0};
  float best = 0;
  auto test = [&](int face, const int output[3], const int corners[3]) {
    for (int k = 0; k < 3; ++k) {
      if (output[k] < 0 || output[k] >= out.count()) return;
    }
    const float t =
        rayTriangle(origin, direction, at(out[output[0]]), at(out[output[1]]), at(out[output[2]]));
    // On equal distances the earlier face stays.
    if (t < 0 || (bestFace >= 0 && t >= best)) return;
    best = t;
    bestFace = face;
    for (int k = 0; k < 3; ++k) bestCorners[k] = corners[k];
  };
  if (mesh.faces.compact()) {
    const TGrowArray<TCompactFace>& faces = mesh.faces.compactFaces();
    for (int f = 0; f < faces.count(); ++f) {
      const int corners[3] = {faces[f].v[0], faces[f].v[1], faces[f].v[2]};
      test(f, corners, corners);
    }
  } else {
    const TGrowArray<TMeshFace>& faces = mesh.faces.fullFaces();
    int slot = 0;
    for (int f = 0; f < faces.count(); ++f) {
      if (!faces[f].visible) continue;
      // Hidden faces have no output, so slots count visible ones: if face 1 is hidden, face 2 uses
      // outputs 3..5. The bone lookup still needs the face's own vertex indices.
      const int output[3] = {3 * slot, 3 * slot + 1, 3 * slot + 2};
      test(f, output, faces[f].vertex);
      ++slot;
    }
  }
  // hit is left untouched on a miss.
  if (bestFace < 0) return false;

  hit.distance = best;
  hit.face = bestFace;
  hit.bone = -1;
  if (!mesh.skinned) return true;
  const TVertexBoneWeights weights = vertexBoneWeights(mesh, context->blendOn());
  std::map<int, float> sum;
  for (int corner : bestCorners) {
    if (corner < 0 || corner >= static_cast<int>(weights.size())) continue;
    for (const auto& [bone, weight] : weights[static_cast<size_t>(corner)]) sum[bone] += weight;
  }
  float most = -1;
  for (const auto& [bone, weight] : sum) {
    // The map runs in ascending bone order and the test is strict, so a tie goes to the lowest
    // bone.
    if (weight > most) most = weight, hit.bone = bone;
  }
  return true;
}
