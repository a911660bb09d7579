// Mesh deformation into the shared output array.
#include <gtest/gtest.h>

#include "MeshBuilder.h"
#include "mesh/Deform.h"

namespace {

class RenderDeform : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentMeshContext(&context_); }
  void TearDown() override {
    mesh_.morphs = nullptr;  // the morph target belongs to the test
    setCurrentMeshContext(nullptr);
  }
  const TOutputVertex& out(int i) { return context_.output[i]; }

  // Eight vertices at (i, 0, 0) on bone 1, a blended vertex at (0, 4, 0) on bone 2 with
  // weight 0.25 into vertex 7, and a morph target at (0, 0, 8) on bone 0 into vertex 3 on
  // channel 5.
  void buildBlendedMesh() {
    mesh_.morphs = nullptr;
    startMesh(mesh_);
    morph_.clear();
    for (int i = 0; i < 8; ++i) addVertex(mesh_, {float(i), 0, 0}, 1, {0, 0, 1}, 0.1f * i, 0.2f);
    mesh_.faces.add(0, 1, 7);
    addGroupVertex(mesh_.blend, {0, 4, 0}, 2, 7, 0.25f, {0, 1, 0});
    morph_.channel = 5;
    addGroupVertex(morph_, {0, 0, 8}, 0, 3);
    mesh_.morphs = &morph_;
  }

  TMeshContext context_;
  TMesh mesh_;
  TVertexGroup morph_;
  TBoneMatrixSet bones_ = offsetBones();
};

TEST_F(RenderDeform, CompactVerticesFollowTheirBonesAndBlendedVerticesMixIn) {
  buildBlendedMesh();
  TPose pose;
  deformMesh(mesh_, bones_, pose);
  ASSERT_EQ(context_.output.count(), 8);
  EXPECT_FLOAT_EQ(out(2).x, 3);  // 2 + bone 1's 1
  EXPECT_FLOAT_EQ(out(2).y, 10);
  EXPECT_FLOAT_EQ(out(2).u, 0.2f);
  EXPECT_FLOAT_EQ(out(2).v, 0.2f);
  // Vertex 7: 0.75 x (8, 10, 100) + 0.25 x (2, 24, 200).
  EXPECT_FLOAT_EQ(out(7).x, 0.75f * 8 + 0.25f * 2);
  EXPECT_FLOAT_EQ(out(7).y, 0.75f * 10 + 0.25f * 24);
  EXPECT_FLOAT_EQ(out(7).z, 0.75f * 100 + 0.25f * 200);
  // The normal is mixed and made unit length again.
  EXPECT_NEAR(out(7).ny / out(7).nz, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(out(7).ny * out(7).ny + out(7).nz * out(7).nz, 1.0, 1e-6);
  // No weight for channel 5 in the pose: the morph target does nothing.
  EXPECT_FLOAT_EQ(out(3).z, 100);
}

TEST_F(RenderDeform, BlendSwitchRemovesBlendingButNotMorphs) {
  struct Case {
    uint8_t blend;
    int morphMode;
    float weight;
    float vertex7x, vertex3z;
  } cases[] = {
      {1, 0, 0.5f, 0.75f * 8 + 0.25f * 2, 0.5f * 8 + 0.5f * 100},
      {0, 0, 0.5f, 8, 0.5f * 8 + 0.5f * 100},
      {0, 2, 0.5f, 8, 8},  // morph mode 2: every target applies fully
      {1, 2, 0.0f, 0.75f * 8 + 0.25f * 2, 8},
  };
  for (const Case& c : cases) {
    buildBlendedMesh();
    context_.blendSwitch = &c.blend;
    context_.morphMode = &c.morphMode;
    TPose pose;
    pose.morphs().push_back({5, c.weight});
    deformMesh(mesh_, bones_, pose);
    EXPECT_FLOAT_EQ(out(7).x, c.vertex7x) << int(c.blend) << " " << c.morphMode;
    EXPECT_FLOAT_EQ(out(3).z, c.vertex3z) << int(c.blend) << " " << c.morphMode;
  }
  context_.blendSwitch = nullptr;
  context_.morphMode = nullptr;
}

TEST_F(RenderDeform, FullFacesGiveThreeCornersEachWithTheirOwnTextureCoordinate) {
  startMesh(mesh_, TFaceList::Mode::kFull);
  addVertex(mesh_, {1, 0, 0}, 0);
  addVertex(mesh_, {0, 1, 0}, 1);
  addVertex(mesh_, {0, 0, 1}, 2);
  mesh_.uvs.clear();
  for (float t : {0.1f, 0.5f, 0.9f}) mesh_.uvs.push(TMeshVertex(t, 1 - t, 0));
  TMeshFace hidden;
  hidden.visible = 0;
  TMeshFace face;
  for (int c = 0; c < 3; ++c) face.setCorner(c, c, c, 2 - c, 0, 0);
  TMeshFace broken = face;
  broken.vertex[1] = 9;   // out of range: its slot keeps what it held
  broken.texture[2] = 7;  // no such coordinate: (0, 0)
  mesh_.faces.addFull(hidden);
  mesh_.faces.addFull(face);
  mesh_.faces.addFull(broken);
  TPose pose;
  deformMesh(mesh_, bones_, pose);
  ASSERT_EQ(context_.output.count(), 6);
  EXPECT_FLOAT_EQ(out(0).x, 1);
  EXPECT_FLOAT_EQ(out(1).y, 11);
  EXPECT_FLOAT_EQ(out(2).z, 201);
  EXPECT_FLOAT_EQ(out(0).u, 0.9f);
  EXPECT_FLOAT_EQ(out(1).u, 0.5f);
  EXPECT_FLOAT_EQ(out(2).u, 0.1f);
  EXPECT_FLOAT_EQ(out(4).x, 0);  // untouched slot
  EXPECT_FLOAT_EQ(out(5).u, 0);
  EXPECT_FLOAT_EQ(out(5).v, 0);
}

TEST_F(RenderDeform, UnskinnedMeshesUseTheFigureAndBadBonesStayPut) {
  startMesh(mesh_, TFaceList::Mode::kCompact, false);
  addVertex(mesh_, {1, 1, 1}, 3);
  deformMesh(mesh_, bones_, TPose());
  EXPECT_FLOAT_EQ(context_.output[0].x, 1.5f);

  startMesh(mesh_);
  addVertex(mesh_, {1, 1, 1}, -1);
  addVertex(mesh_, {1, 1, 1}, 1);
  deformMesh(mesh_, bones_, TPose());
  EXPECT_FLOAT_EQ(out(0).x, 0);
  EXPECT_FLOAT_EQ(out(1).x, 2);

  mesh_.loaded = 0;
  addVertex(mesh_, {1, 1, 1}, 1);
  deformMesh(mesh_, bones_, TPose());
  EXPECT_EQ(context_.output.count(), 2);  // a mesh that is not loaded leaves the array alone
}

}  // namespace
