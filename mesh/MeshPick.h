// Finding what a ray meets on a deformed mesh part: the nearest triangle, and the bone that
// drives it (the bone with the greatest summed weight over the triangle's three corners,
// blended vertices counted with their blend weights).
#pragma once

#include <map>
#include <vector>

#include "model/Math.h"
#include "model/Pose.h"
#include "model/Skeleton.h"

class TMesh;

struct TMeshHit {
  float distance = 0;  // along the ray, in units of the direction's length
  int face = -1;       // the stored face index
  int bone = -1;       // -1 when the mesh is not bound to bones
};

// Deforms the mesh into the current context's output array and casts the ray (origin, and a
// direction of any non-zero length) at its triangles, both sides. true when a triangle is
// hit; hit is then the nearest.
bool pickMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose,
              const TVector3& origin, const TVector3& direction, TMeshHit& hit);

// Per main vertex, the bones that move it and their weights, as the deformation mixes them:
// the vertex's own bone, scaled down by each blended vertex mixed into it (blendOn: the
// context's blend switch).
using TVertexBoneWeights = std::vector<std::map<int, float>>;
TVertexBoneWeights vertexBoneWeights(const TMesh& mesh, bool blendOn);

// The distance along the ray to the triangle (a, b, c), or a negative number when it misses.
float rayTriangle(const TVector3& origin, const TVector3& direction, const TVector3& a,
                  const TVector3& b, const TVector3& c);
