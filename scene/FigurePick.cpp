/*
 * Casts a ray at the parts of one figure, or of a set of figures, and keeps the nearest hit. The
 * set version calls the single one and compares distances, testing for a part of -1 first, because
 * an empty pick has distance 0.
 */
#include "scene/FigurePick.h"

#include "mesh/MeshPick.h"
#include "scene/Figure.h"

TJointPick pickJoint(TFigure& figure, const TVector3& origin, const TVector3& direction) {
  TJointPick pick;
  if (figure.hidden || figure.matrices.boneCount == 0) return pick;
  figure.makeCurrent();
  for (int p = 0; p < figure.partCount(); ++p) {
    TMesh* part = figure.part(p);
    TMeshHit hit;
    if (!part || !pickMesh(*part, figure.matrices, figure.pose, origin, direction, hit)) continue;
    if (pick.part >= 0 && hit.distance >= pick.distance) continue;
    pick.figure = figure.index;
    pick.part = p;
    pick.joint = hit.bone;
    pick.distance = hit.distance;
  }
  return pick;
}

TJointPick pickJoint(TFigureSet& figures, const TVector3& origin, const TVector3& direction) {
  TJointPick best;
  for (int f = 0; f < figures.count(); ++f) {
    TFigure* figure = figures.figure(f);
    if (!figure) continue;
    const TJointPick pick = pickJoint(*figure, origin, direction);
    if (pick.part >= 0 && (best.part < 0 || pick.distance < best.distance)) {
      best = pick;
      // The place in the set replaces the figure's own index field.
      best.figure = f;
    }
  }
  return best;
}
