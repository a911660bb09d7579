/*
 * Sends meshes, textures and the background picture to OpenGL and reads the frame buffer back, so
 * a current OpenGL context is needed. drawMesh() takes one of two routes: a mesh that must be
 * deformed goes through deformMesh(), and its triangles are drawn from the mesh context's output
 * array, while any other mesh is transformed corner by corner as it is sent. That array belongs to
 * the context, not the mesh, so draw from it before something else refills it.
 */
#include "mesh/gl/MeshGl.h"

#include <algorithm>

#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "mesh/gl/GlHeaders.h"

uint32_t TGlTextureUploader::upload(const COGLBitmap& bitmap) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // OpenGL's default minifying filter expects mipmaps; none are supplied here, so without this
  // line the texture would be incomplete and not applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, bitmap.width(), bitmap.rows(), 0, GL_BGR, GL_UNSIGNED_BYTE,
               bitmap.pixels());
  return name;
}

void TGlTextureUploader::release(uint32_t name) {
  const GLuint texture = name;
  glDeleteTextures(1, &texture);
}

void TMeshDrawer::deformAndDraw(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) {
  drawMesh(part, matrices, pose, false);
}

namespace {

void sendCorner(const TOutputVertex& o, bool textured, bool flipV) {
  glNormal3f(o.nx, o.ny, o.nz);
  // The normal and texture coordinate have to come before glVertex3f, which takes up whatever is
  // current. A flipped v of 0.25 is sent as 0.75.
  if (textured) glTexCoord2f(o.u, flipV ? 1 - o.v : o.v);
  glVertex3f(o.x, o.y, o.z);
}

void sendTriangle(const TOutputVertex& a, const TOutputVertex& b, const TOutputVertex& c,
                  bool textured, bool flipV, const float* flatColour) {
  if (flatColour) {
    glColor4fv(flatColour);
  } else {
    glColor3f(1, 1, 1);
  }
  sendCorner(a, textured, flipV);
  sendCorner(b, textured, flipV);
  sendCorner(c, textured, flipV);
}

}  // namespace

void drawMesh(TMesh& mesh, const TBoneMatrixSet& matrices, const TPose& pose, bool deformOnly,
              const float* flatColour) {
  TMeshContext* context = currentMeshContext();
  if (!mesh.loaded || !context) return;
  const bool textured = !flatColour && mesh.texture.loaded && mesh.uvs.count() > 0;

  if (deformsBeforeDrawing(mesh)) {
    deformMesh(mesh, matrices, pose);
    if (deformOnly) return;
    const TOutputArray& out = context->output;
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, mesh.texture.name);
    }
    glBegin(GL_TRIANGLES);
    if (mesh.faces.compact()) {
      const TGrowArray<TCompactFace>& faces = mesh.faces.compactFaces();
      const int n = out.count();
      for (int f = 0; f < faces.count(); ++f) {
        const TCompactFace& face = faces[f];
        // A face that names a vertex beyond the deformed ones is not sent.
        if (face.v[0] >= n || face.v[1] >= n || face.v[2] >= n) continue;
        sendTriangle(out[face.v[0]], out[face.v[1]], out[face.v[2]], textured, true, flatColour);
      }
    } else {
      // For full faces the output is read as three vertices per triangle in sequence, without
      // indices. An incomplete triple is skipped: of 7 vertices, six make two triangles and the
      // last is not sent.
      for (int k = 0; k + 2 < out.count(); k += 3) {
        sendTriangle(out[k], out[k + 1], out[k + 2], textured, true, flatColour);
      }
    }
    glEnd();
  } else {
    // This route computes corners while drawing, so there is nothing to do ahead of it.
    if (deformOnly) return;
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, mesh.texture.name);
    }
    TOutputVertex corners[3];
    const TGrowArray<TMeshFace>& faces = mesh.faces.fullFaces();
    glBegin(GL_TRIANGLES);
    for (int f = 0; f < faces.count(); ++f) {
      if (!faces[f].visible) continue;
      for (int c = 0; c < 3; ++c) transformCorner(mesh, matrices, f, c, corners[c]);
      sendTriangle(corners[0], corners[1], corners[2], textured, false, flatColour);
    }
    glEnd();
  }
  if (textured) glDisable(GL_TEXTURE_2D);
}

void drawBackground(COGLBackground& background, int width, int height) {
  const TBackgroundDraw d = background.layout(width, height);
  if (!d.draw || !background.loaded()) return;
  const int w = background.width();
  const int rows = background.rows();
  // The skips are clamped first because the size limits depend on them: with w = 800, a skip of
  // 700 and a width of 200, 100 columns are drawn.
  const int skipColumns = std::clamp(d.skipColumns, 0, w);
  const int skipRows = std::clamp(d.skipRows, 0, rows);
  const int drawWidth = std::clamp(d.width, 0, w - skipColumns);
  const int drawHeight = std::clamp(d.height, 0, rows - skipRows);

  GLint rowLength = 0, skipPixels = 0, skipRowsBefore = 0, matrixMode = 0;
  GLfloat zoomX = 1, zoomY = 1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRowsBefore);
  glGetFloatv(GL_ZOOM_X, &zoomX);
  glGetFloatv(GL_ZOOM_Y, &zoomY);
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 10, 0, 10, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  // With the identity modelview and this projection, the origin is the lower left corner of the
  // viewport, where the picture starts.
  glRasterPos3f(0, 0, 0);
  // The row length must be the bitmap's full width, since the drawn part may be narrower than a
  // row.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipColumns);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
  glPixelZoom(d.zoomX, d.zoomY);
  glDrawPixels(drawWidth, drawHeight, GL_BGR, GL_UNSIGNED_BYTE, background.pixels());

  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRowsBefore);
  glPixelZoom(zoomX, zoomY);
  if (depth) glEnable(GL_DEPTH_TEST);
  // Modelview is still the current matrix mode, so its stack is popped first and the projection's
  // after it; the caller's mode comes back last.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(matrixMode));
}

void captureFrame(COGLCapture& capture, int width, int height) {
  // When prepare() gives no buffer, nothing is read.
  if (uint8_t* buffer = capture.prepare(width, height)) {
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, buffer);
  }
}
