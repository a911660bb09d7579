// The scene as the 3D view draws it, frame by frame, on the current OpenGL context: the
// clear colour, the background picture, the world's figures seen through the camera, the
// ambient light and the three lights, the loading phase, and the screen captures. The
// window view and the off-screen render share it, so both draw the same pictures.
#pragma once

#include <string>

#include "mesh/Bitmap.h"
#include "mesh/gl/MeshGl.h"
#include "render/OnionSkin.h"
#include "render/ViewScene.h"

class TWorld;

class TSceneRenderer {
 public:
  TSceneRenderer() = default;
  TSceneRenderer(const TSceneRenderer&) = delete;
  TSceneRenderer& operator=(const TSceneRenderer&) = delete;
  ~TSceneRenderer();

  // The fixed OpenGL state, once the context is current.
  void initialiseGl();
  // Viewport and projection; a height of 0 counts as 1.
  void resize(int width, int height);

  // The world fills the figure context; meshes upload their textures and draw through this
  // renderer from now on. nullptr (the scene is ready).
  const char* InitScene();
  // The clear colour (the background, steady whatever plays) and whether the background
  // picture is drawn.
  void prepareFrame();
  // Clears, draws the background picture when shown, then the scene.
  void drawFrame();
  // The figures through the camera: the camera matrix with (10, 10, -10) scaling after it.
  void DrawScene();
  // A pending capture: the frame is read and written to its file (half size when asked).
  // False when none was pending or the file could not be written; a file that cannot be
  // written ends the capture sequence and is kept in failedCapture.
  bool serveCaptures();
  // The loading countdown, a changed background picture, ambient light and lights, and the
  // capture sequence. True on the frame that ends the loading phase.
  bool AfterFrame();

  void requestCapture(const std::string& path, bool half);
  bool capturePending() const { return captureToFile_; }
  // The next presented frame fills the pose picture (its maximum side at most).
  void requestPicture(TPoseImage* picture) { picture_ = picture; }
  // Drops a pending capture to file (the frame was taken another way).
  void cancelCapture() { captureToFile_ = false; }
  // Ends the capture sequence: the pictures written stay, no frame after them is taken.
  void cancelCaptureSequence() {
    sequence.cancel();
    if (sequenceCapture_) captureToFile_ = sequenceCapture_ = false;
  }
  // A capture sequence runs or its last picture is still to be written.
  bool capturing() const { return sequence.remaining > 0 || sequenceCapture_; }
  // The background picture's message, or nullptr.
  const char* loadBackground(const std::string& path);

  TWorld* world = nullptr;
  COGLBackground background;
  COGLCapture capture;
  TGraphicsOptions options;
  TLoadingPhase loading;
  TCaptureSequence sequence;
  TGlTextureUploader uploader;
  TMeshDrawer drawer;
  // Ghosts of the current figure's neighbouring poses, drawn behind it when shown.
  TOnionSkin onion;
  float clear[3] = {0, 0, 0};
  bool drawBackgroundPicture = false;
  int width = 1, height = 1;
  // The picture a capture could not write, until the view has told the user.
  std::string failedCapture;

 private:
  bool captureToFile_ = false;
  bool captureHalf_ = false;
  // The pending capture is the sequence's.
  bool sequenceCapture_ = false;
  std::string capturePath_;
  TPoseImage* picture_ = nullptr;
};
