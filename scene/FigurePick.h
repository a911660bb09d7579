// Picking a joint on the figures in the view: a ray against the deformed skin of every part,
// the joint being the bone that drives the triangle hit nearest.
#pragma once

#include "model/Math.h"

class TFigure;
class TFigureSet;

// A ray from the eye into the scene, in world space, with the view's right and up directions.
struct TPickRay {
  TVector3 origin;
  TVector3 direction;
  TVector3 right{1, 0, 0};
  TVector3 up{0, 1, 0};
};

struct TJointPick {
  int figure = -1;  // index in the figure set
  int part = -1;
  int joint = -1;  // -1 when nothing bound to a bone was hit
  float distance = 0;
};

// The ray (world space, as the figure was last updated with its placement) against the
// figure's parts.
TJointPick pickJoint(TFigure& figure, const TVector3& origin, const TVector3& direction);
// The nearest hit over every shown figure.
TJointPick pickJoint(TFigureSet& figures, const TVector3& origin, const TVector3& direction);
