// What the OpenGL side draws, read back from an off-screen frame buffer.
#include <gtest/gtest.h>

#include "BmpBuilder.h"
#include "MeshBuilder.h"
#include "mesh/gl/GlHeaders.h"
#include "mesh/gl/MeshGl.h"
#include "render/gl/GlView.h"
#include "render/gl/Headless.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct Rgb {
  int r, g, b;
};

// The mesh context is a global pointer to a member of this fixture, so TearDown clears it before
// the member is destroyed. A fatal failure in SetUp keeps the test body from running, so no test
// draws without an OpenGL context.
class RenderGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.create(kWidth, kHeight));
    glSetFixedState();
    glSetProjection(kWidth, kHeight);
    setCurrentMeshContext(&context_);
    context_.textureLoader.setUploader(&uploader_);
  }
  void TearDown() override { setCurrentMeshContext(nullptr); }

  // The pixel at column x, row y counted from the top.
  Rgb pixel(int x, int y) {
    captureFrame(capture_, kWidth, kHeight);
    // Dividing by size - 1 maps the first column to 0 and the last, 63, to 1. The packed colour
    // has red in the low byte and blue from bit 16.
    const uint32_t c = capture_.sample(static_cast<float>(x) / (kWidth - 1),
                                       static_cast<float>(y) / (kHeight - 1));
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>(c >> 16)};
  }

  // A square of two triangles covering the view, 3 units in front of the eye, every corner
  // with texture coordinate (0.5, v).
  void buildSquare(TMesh& mesh, TFaceList::Mode mode, float v) {
    // With one texture coordinate at all four corners, the whole square shows a single point of
    // the picture, so the pixel tested in the middle stands for the entire surface.
    startMesh(mesh, mode);
    const TVector3 corners[4] = {{-3, -3, 0}, {-3, 3, 0}, {3, 3, 0}, {3, -3, 0}};
    for (const TVector3& c : corners) addVertex(mesh, c, 0, {0, 0, 1}, 0.5f, v);
    if (mode == TFaceList::Mode::kCompact) {
      mesh.faces.add(0, 1, 2);
      mesh.faces.add(0, 2, 3);
    } else {
      const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : triangles) {
        TMeshFace face;
        // The same index can be given three times because addVertex adds one position, one normal
        // and one texture coordinate per call, which keeps the three lists in step.
        for (int c = 0; c < 3; ++c) face.setCorner(c, t[c], t[c], t[c], 0, 0);
        mesh.faces.addFull(face);
      }
    }
  }
  // Bones and placement get the same shift, so the square lands 3 units in front of the eye
  // whichever of them a mesh mode is drawn with.
  TBoneMatrixSet inFront() {
    TBoneMatrixSet m;
    for (TMatrix4& b : m.bones) b.translate(0, 0, -3);
    m.placement.translate(0, 0, -3);
    return m;
  }

  // Declared first and so destroyed last: the destructors of the members below still run while
  // this object exists.
  THeadlessContext gl_;
  TMeshContext context_;
  TGlTextureUploader uploader_;
  COGLCapture capture_;
};

// The return value is the height actually used. Zero is raised to 1, which keeps the width /
// height ratio finite; the second call shows that a normal height passes unchanged.
TEST_F(RenderGl, AZeroHeightProjectsAsHeightOne) {
  EXPECT_EQ(glSetProjection(kWidth, 0), 1);
  EXPECT_EQ(glSetProjection(kWidth, kHeight), kHeight);
}

TEST_F(RenderGl, ClearColourFillsTheFrame) {
  const float rgb[3] = {1, 0.5f, 0};
  glClearFrame(rgb);
  const Rgb p = pixel(10, 10);
  EXPECT_EQ(p.r, 255);
  // 0.5 x 255 is 127.5, which may be stored as 127 or 128.
  EXPECT_NEAR(p.g, 128, 1);
  EXPECT_EQ(p.b, 0);
}

TEST_F(RenderGl, GameMeshesFlipVAndObjMeshesDoNot) {
  // Bottom row blue, top row red.
  const auto picture = bmp24(2, {{0x0000FF, 0x0000FF}, {0xFF0000, 0xFF0000}});
  // At v 0.2 the point lies in the lower half of the picture, which is blue. Flipped, it is 1 -
  // 0.2 = 0.8, in the red upper half. Compact faces must therefore show red and full faces blue.
  struct Case {
    TFaceList::Mode mode;
    bool redWins;
  } cases[] = {{TFaceList::Mode::kCompact, true}, {TFaceList::Mode::kFull, false}};
  for (const Case& c : cases) {
    TMesh mesh;
    buildSquare(mesh, c.mode, 0.2f);
    ASSERT_EQ(context_.textureLoader.loadTexture(picture, mesh.texture), nullptr);
    ASSERT_TRUE(mesh.texture.loaded);
    const float black[3] = {0, 0, 0};
    glClearFrame(black);
    drawMesh(mesh, inFront(), TPose(), false);
    const Rgb p = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(p.r > 128, c.redWins) << p.r << " " << p.b;
    EXPECT_EQ(p.b > 128, !c.redWins) << p.r << " " << p.b;
    // Texturing left on would also affect whatever untextured drawing comes next.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  }
}

TEST_F(RenderGl, ALightColourOf25RedLightsAFacingSurfaceAtAbout98Percent) {
  TMesh mesh;
  buildSquare(mesh, TFaceList::Mode::kCompact, 0);
  // With no ambient light the one light below is the sole source, so the square turns fully black
  // once it is off.
  glSetAmbient(0);
  TLight light;
  light.initialise(1, false);
  light.enabled = 1;
  light.colour = 25;  // red 25: diffuse 0.98
  // Codes 500 and 500 mean zero degrees both ways, so the light shines along the square's normal
  // and the cosine is 1. The red is then 25 / 255 x 10 x 255 = 250.
  light.values[TLight::kDirection] = 500;
  light.values[TLight::kElevation] = 500;  // straight from the viewer
  glSetupLight(0, light);
  const float black[3] = {0, 0, 0};
  glClearFrame(black);
  drawMesh(mesh, inFront(), TPose(), false);
  const Rgb lit = pixel(kWidth / 2, kHeight / 2);
  EXPECT_NEAR(lit.r, 250, 2);
  EXPECT_EQ(lit.g, 0);

  light.enabled = 0;
  glSetupLight(0, light);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  glClearFrame(black);
  drawMesh(mesh, inFront(), TPose(), false);
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 2).r, 0);
}

TEST_F(RenderGl, AFittedBackgroundCoversTheViewAndRestoresState) {
  COGLBackground background;
  // Bottom: blue, green; top: red, white.
  ASSERT_EQ(background.readBytes(bmp24(2, {{0x0000FF, 0x00FF00}, {0xFF0000, 0xFFFFFF}})), nullptr);
  // Grey marks pixels the background leaves uncovered: they would read about 128 instead of the
  // pure colours expected near two opposite corners.
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  glClearFrame(grey);
  drawBackground(background, kWidth, kHeight);
  const Rgb topLeft = pixel(2, 2), bottomRight = pixel(kWidth - 3, kHeight - 3);
  EXPECT_EQ(topLeft.r, 255);
  EXPECT_EQ(topLeft.b, 0);
  EXPECT_EQ(bottomRight.g, 255);
  EXPECT_EQ(bottomRight.r, 0);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  // Starts at -1 so that a query that sets nothing fails too. A row length left over from the
  // background would make later texture uploads step through their rows wrongly.
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0);
}

}  // namespace
