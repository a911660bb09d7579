/*
 * Issues the fixed-function OpenGL calls for state, projection, clearing and lights, so a context
 * must be current before they run. The fixed state comes first: its white ambient and black clear
 * colour are starting values that glSetAmbient and glClearFrame replace.
 */
#include "render/gl/GlView.h"

#include <cmath>

#include "mesh/gl/GlHeaders.h"
#include "render/ViewScene.h"

void glSetFixedState() {
  glEnable(GL_DEPTH_TEST);
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  const GLfloat white[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glClearColor(0, 0, 0, 1);
}

int glSetProjection(int width, int height) {
  // Keeps the aspect division below from dividing by zero.
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The perspective of gluPerspective(45, aspect, 0.1, 1000).
  const double nearPlane = 0.1, farPlane = 1000;
  // Half the field of view gives 0.1 * tan(22.5 degrees), about 0.0414; a 200 x 100 view then has
  // right at about 0.0828.
  const double top = nearPlane * std::tan(45.0 * 0.5 * 3.14159265358979323846 / 180.0);
  const double right = top * static_cast<double>(width) / height;
  glFrustum(-right, right, -top, top, nearPlane, farPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return height;
}

void glClearFrame(const float rgb[3]) {
  glClearColor(rgb[0], rgb[1], rgb[2], 0.5f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void glSetAmbient(TColourRef colour) {
  float rgba[4];
  ambientColour(colour, rgba);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void glSetupLight(int k, const TLight& record) {
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(k);
  if (record.enabled) {
    if (!glIsEnabled(light)) glEnable(light);
    const GLfloat black[4] = {0, 0, 0, 1};
    float diffuse[4], position[4];
    lightDiffuse(record.colour, diffuse);
    lightPosition(record.values[TLight::kDirection], record.values[TLight::kElevation], position);
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_DIFFUSE, diffuse);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL transforms a light's position by the model-view matrix in force at this call, so the
    // identity keeps the direction fixed relative to the viewer.
    glLoadIdentity();
    glLightfv(light, GL_POSITION, position);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
  } else if (glIsEnabled(light)) {
    glDisable(light);
  }
}
