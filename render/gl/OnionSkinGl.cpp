/*
 * Draws the ghosts as extra passes over the current figure's own parts: onionPoses supplies up to
 * two poses, each becomes bone matrices under the figure's placement, and the part meshes are
 * drawn with them.
 */
#include "render/gl/OnionSkinGl.h"

#include "mesh/gl/GlHeaders.h"
#include "mesh/gl/MeshGl.h"
#include "scene/World.h"

void drawOnionSkin(TWorld& world, const TOnionSkin& onion) {
  TFigure* figure = world.figures.current();
  if (!figure || figure->hidden || figure->skeletonChanged) return;
  TPose ghosts[2];
  const int count = onionPoses(figure->animation, onion.frames, ghosts);
  if (count == 0) return;
  figure->makeCurrent();
  TMatrix4 placement;
  figure->buildPlacement(placement, false);

  const GLboolean blend = glIsEnabled(GL_BLEND);
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (int g = 0; g < count; ++g) {
    // Each ghost gets a set of its own, so figure->matrices, from which drawPickedJoint takes the
    // joint's place, is not used for it.
    TBoneMatrixSet matrices;
    // The bone positions kept in the skeleton stay the figure's own.
    world.skeletons.allBoneTransforms(matrices, figure->skeleton, ghosts[g], false, &placement);
    for (auto& part : figure->parts) drawMesh(*part, matrices, ghosts[g], false, onion.colour);
  }
  glDepthMask(depthMask);
  if (!blend) glDisable(GL_BLEND);
}
