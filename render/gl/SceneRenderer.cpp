#include "render/gl/SceneRenderer.h"

#include "mesh/gl/GlHeaders.h"
#include "render/gl/GlView.h"
#include "render/gl/OnionSkinGl.h"
#include "scene/World.h"

TSceneRenderer::~TSceneRenderer() {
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
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
}

bool TSceneRenderer::serveCaptures() {
  if (picture_) {
    captureFrame(capture, width, height);
    capture.fillThumbnail(*picture_);
    picture_ = nullptr;
  }
  if (!captureToFile_) return false;
  captureToFile_ = false;
  captureFrame(capture, width, height);
  if (capture.writeBmp(capturePath_, captureHalf_)) return true;
  // The pictures after one that cannot be written would fail alike: the sequence ends here.
  sequence.remaining = 0;
  failedCapture = capturePath_;
  return false;
}

bool TSceneRenderer::AfterFrame() {
  bool ended = false;
  if (loading.step()) {
    ended = true;
    if (world) {
      world->figures.dispatch(kCmdReloadTexture, 2);
      world->worldReady = true;
    }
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
    glSetupLight(k, world->lights.records[k + 1]);
  }
  std::string path;
  bool half = false;
  if (sequence.next(path, half)) requestCapture(path, half);
  return ended;
}

void TSceneRenderer::requestCapture(const std::string& path, bool half) {
  captureToFile_ = true;
  captureHalf_ = half;
  capturePath_ = path.substr(0, 259);
}

const char* TSceneRenderer::loadBackground(const std::string& path) {
  return background.readFile(path);
}
