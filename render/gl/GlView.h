// The OpenGL calls of the view: the fixed state set once per context, the projection of each
// size, the clearing of each frame, and the ambient light and the three lights.
#pragma once

#include "model/Light.h"

// Depth test, clockwise front faces, back faces culled, smooth shading, lighting, white
// light-model ambient, colour material on the front ambient and diffuse, black clear colour.
void glSetFixedState();

// Viewport and a 45 degree perspective of aspect width / height from 0.1 to 1000, the
// model-view matrix reset. A height of 0 counts as 1; returns the height used.
int glSetProjection(int width, int height);

// Clears colour (with alpha 0.5) and depth.
void glClearFrame(const float rgb[3]);

// The light-model ambient from a colour.
void glSetAmbient(TColourRef colour);

// OpenGL light k (0..2) from a light record: enabled with black ambient, its colour as
// diffuse and its direction, with the model-view matrix the identity; or disabled.
void glSetupLight(int k, const TLight& record);
