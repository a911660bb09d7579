// The OpenGL side of meshes and bitmaps: texture upload, drawing deformed meshes in
// immediate mode, drawing the background picture, and reading the frame buffer.
#pragma once

#include "mesh/Bitmap.h"
#include "mesh/Deform.h"

// Gives read bitmaps to OpenGL as textures: wrap repeat, linear filters, no mipmaps, the
// pixels as blue, green, red bytes.
class TGlTextureUploader : public TTextureUploader {
 public:
  uint32_t upload(const COGLBitmap& bitmap) override;
  void release(uint32_t name) override;
  // The texture bits per pixel of the advanced graphics options; kept for the dialog that
  // edits it, textures are uploaded with three components whatever it holds.
  int bitsPerPixel = 0;
};

// Deforms and draws mesh parts with the current OpenGL context.
class TMeshDrawer : public TMeshDeformer {
 public:
  void deformAndDraw(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) override;
};

// Deforms (when the mesh needs it) and draws; with deformOnly, stops after deforming. With a
// flat colour (red, green, blue, opacity) the mesh is drawn in it, without its texture.
void drawMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose, bool deformOnly,
              const float* flatColour = nullptr);

// Draws the background picture behind the scene for a view of width x height pixels, with
// depth testing off and an orthographic projection, restoring every state it changes.
void drawBackground(COGLBackground& background, int width, int height);

// Reads the frame buffer (from the lower left corner) into the capture.
void captureFrame(COGLCapture& capture, int width, int height);
