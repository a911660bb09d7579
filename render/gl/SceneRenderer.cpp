/*
 * Runs the OpenGL side of a view frame around the attached world. InitScene connects the uploader
 * and the drawer to the mesh code, and the destructor disconnects them. For a frame, prepareFrame
 * picks the clear colour, drawFrame clears and draws, serveCaptures reads the drawn pixels, and
 * AfterFrame applies changed lights and backgrounds and asks for the next sequence picture. That
 * request waits in captureToFile_, so a picture asked for after one frame is taken from the next.
 */
#include "render/gl/SceneRenderer.h"

#include <utility>

#include "mesh/gl/GlHeaders.h"
#include "render/gl/GlView.h"
#include "render/gl/OnionSkinGl.h"
#include "scene/World.h"

namespace {

// The joint picked in the view: its bones to its children as lines and its place as a dot,
// drawn over the figure in the highlight colour.
void drawPickedJoint(TWorld& world) {
  TFigure* figure = world.figures.figure(world.pickedFigure);
  const int joint = world.pickedJoint;
  // The joint is checked against this figure's present bone count because it indexes
  // matrices.bones below; a negative joint draws nothing.
  if (!figure || figure->hidden || joint < 0 || joint >= figure->matrices.boneCount) return;
  auto at = [&](int b) {
    const float* m = figure->matrices.bones[b].m;
    // Elements 12 to 14 are the translation in OpenGL's column-major layout, which is the bone's
    // position.
    glVertex3f(m[12], m[13], m[14]);
  };
  // The pushed groups cover the enables, colour, line width and point size changed below, so
  // glPopAttrib brings them all back.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1.0f, 0.85f, 0.0f);
  glLineWidth(3);
  glBegin(GL_LINES);
  for (int c = 0; c < figure->matrices.boneCount; ++c) {
    const TBoneRecord* bone = world.skeletons.bone(figure->skeleton, c);
    if (!bone || bone->parent != joint) continue;
    at(joint);
    at(c);
  }
  glEnd();
  glPointSize(9);
  glBegin(GL_POINTS);
  at(joint);
  glEnd();
  glPopAttrib();
}

}  // namespace

TSceneRenderer::~TSceneRenderer() {
  // The loader and the part output hold plain pointers into this object. They are cleared only
  // while they still point here, so a renderer that has taken over since keeps its own.
  if (world && world->context.mesh.textureLoader.uploader() == &uploader) {
    world->context.mesh.textureLoader.setUploader(nullptr);
  }
  if (partOutput() == &drawer) partOutput() = nullptr;
}

void TSceneRenderer::initialiseGl() {
  glSetFixedState();
}

void TSceneRenderer::resize(int w, int h) {
  width = w;
  height = glSetProjection(w, h);
}

const char* TSceneRenderer::InitScene() {
  if (!world) return nullptr;
  world->fillFigureContext();
  uploader.bitsPerPixel = options.value[TGraphicsOptions::kTextureBits];
  world->context.mesh.textureLoader.setUploader(&uploader);
  partOutput() = &drawer;
  return nullptr;
}

void TSceneRenderer::prepareFrame() {
  if (!world) return;
  // The background stays steady: a playing animation would make it flash if it followed the
  // reach of the last edit, which the timeline shows instead (its grey edit window).
  clearColour(world->StageColour(true), world->StageColour(false), 0, clear);
  drawBackgroundPicture = world->backgroundShown;
}

void TSceneRenderer::drawFrame() {
  glClearFrame(clear);
  if (drawBackgroundPicture) drawBackground(background, width, height);
  DrawScene();
}

void TSceneRenderer::DrawScene() {
  if (!world) return;
  const TMatrix4 m = sceneMatrix(world->cameraMatrix());
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(m.m);
  if (onion.drawn(captureToFile_)) drawOnionSkin(*world, onion);
  world->updateFigures();
  // Not in captures or pose pictures.
  if (!captureToFile_ && !picture_) drawPickedJoint(*world);
  // glPopMatrix works on whichever stack is selected, so the modelview stack pushed above is
  // selected again first.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
}

bool TSceneRenderer::serveCaptures() {
  // A pose picture and a file capture can wait for the same frame; both are then read from it, the
  // picture first.
  if (picture_) {
    captureFrame(capture, width, height);
    capture.fillThumbnail(*picture_);
    picture_ = nullptr;
  }
  if (!captureToFile_) return false;
  captureToFile_ = false;
  captureFrame(capture, width, height);
  if (capture.writeBmp(capturePath_, captureHalf_)) {
    if (std::exchange(sequenceCapture_, false)) ++sequence.written;
    return true;
  }
  // The pictures after one that cannot be written would fail alike: the sequence ends here.
  sequence.remaining = 0;
  sequenceCapture_ = false;
  failedCapture = capturePath_;
  return false;
}

bool TSceneRenderer::AfterFrame() {
  bool ended = false;
  if (loading.step()) {
    ended = true;
    if (world) world->figures.reloadTextures();
  }
  if (!world) return ended;
  if (world->backgroundChanged) {
    loadBackground(world->backgroundName);
    world->backgroundChanged = false;
  }
  if (world->lights.ambientChanged) {
    glSetAmbient(world->ambientColour());
    world->lights.ambientChanged = false;
  }
  for (int k = 0; k < 3; ++k) {
    if (!world->lights.lightChanged[k]) continue;
    world->lights.lightChanged[k] = false;
    // The records are offset by one from the lights: light 0 takes records[1] and light 2 takes
    // records[3].
    glSetupLight(k, world->lights.records[k + 1]);
  }
  std::string path;
  bool half = false;
  if (sequence.next(path, half)) {
    requestCapture(path, half);
    // Set after requestCapture, which clears this flag for captures that do not belong to the
    // sequence.
    sequenceCapture_ = true;
  }
  return ended;
}

void TSceneRenderer::requestCapture(const std::string& path, bool half) {
  captureToFile_ = true;
  sequenceCapture_ = false;
  captureHalf_ = half;
  capturePath_ = path.substr(0, 259);
}

const char* TSceneRenderer::loadBackground(const std::string& path) {
  return background.readFile(path);
}
