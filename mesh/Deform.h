// Bending a mesh part into its figure's pose: every vertex moved by the transforms of its
// bone (or of the figure as a whole for a mesh that is not skinned), blended vertices and
// morph targets mixed in, the result written into the context's shared output array.
//
// Compact meshes give one output vertex per mesh vertex; full meshes give three per visible
// face, in face order. The output array holds only the mesh deformed last.
#pragma once

#include "model/FigureLinks.h"
#include "model/Pose.h"
#include "model/Skeleton.h"

class TMesh;
struct TMeshContext;
struct TOutputVertex;

// The point and normal transforms of one vertex's bone, or none for a bone outside 0..41.
struct TVertexTransform {
  const TMatrix4* point = nullptr;
  const TMatrix4* normal = nullptr;
};
TVertexTransform vertexTransform(const TMesh& mesh, const TBoneMatrixSet& matrices, int bone);

// O.position := w P + (1 - w) O.position; O.normal likewise, then made unit length unless
// its length is at most 1e-6.
void mixOutputVertex(TOutputVertex& out, const TVector3& p, const TVector3& n, float w);

// The weight of a morph channel in the pose, 0 when the pose has none.
float morphWeight(const TPose& pose, int channel);

// Fills the context's output array; nothing unless the mesh is loaded and a context exists.
void deformMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose);

// Whether drawing the mesh goes through the output array (compact faces, blended vertices or
// morph targets); other full meshes are drawn straight from their arrays.
bool deformsBeforeDrawing(const TMesh& mesh);

// Full faces drawn straight from the arrays: corner c of a visible face transformed into
// out (left as it was when its vertex or normal index is out of range).
void transformCorner(const TMesh& mesh, const TBoneMatrixSet& matrices, int face, int corner,
                     TOutputVertex& out);

// The deformation without drawing, for a program without OpenGL: deform-and-draw only
// deforms.
class TMeshDeformer : public TPartOutput {
 public:
  void deform(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) override;
  void deformAndDraw(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) override;
};
