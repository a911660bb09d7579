// SKN export: the layout by bone, the skin name from the path, the conversion of full faces
// and its errors.
#include <string>

#include "Builders.h"
#include "mesh/Mesh.h"
#include "mesh/Obj.h"
#include "mesh/Skn.h"

namespace {

// Holds the mesh that the tests export, filled either by hand through addVertex or by importing
// OBJ text and converting it to the compact layout. Several tests read the exported text back to
// see that it describes the same geometry.
class SknExportTest : public MeshContextTest {
 protected:
  // Pushes a position, a normal and a texture coordinate together, because one index of a compact
  // face addresses all three lists and they have to stay the same length.
  void addVertex(float x, int boneIndex, float u = 0, float v = 0) {
    TMeshVertex p(x, 0, 0), n(0, 1, 0);
    p.bone = n.bone = static_cast<int8_t>(boneIndex);
    mesh.main.positions.push(p);
    mesh.main.normals.push(n);
    mesh.uvs.push(TMeshVertex(u, v, 0));
  }
  TMesh mesh;
};

TEST_F(SknExportTest, VerticesAreGroupedByBoneAndFacesRenumbered) {
  const int pelvis = bone("PELVIS"), spine = bone("SPINE");
  mesh.reset(TFaceList::Mode::kCompact, true);
  addVertex(0, spine, 0.5f, 0.25f);
  addVertex(1, pelvis);
  addVertex(2, spine);
  addVertex(3, pelvis);
  mesh.faces.add(0, 1, 2);
  mesh.faces.add(1, 2, 3);
  TMeshVertex blended(9, 9, 9);
  blended.bone = static_cast<int8_t>(pelvis);
  blended.target = 2;
  blended.weight = 0.5f;
  mesh.blend.positions.push(blended);
  mesh.blend.normals.push(TMeshVertex(1, 0, 0));
  mesh.loaded = 1;

  std::string text;
  ASSERT_EQ(sknText(mesh, skeletons, 0, "hat", text, "B001MAFitlgt_relax"), nullptr);
  // PELVIS (bone 1) comes before SPINE (bone 2): old 1, 3, 0, 2 become 0, 1, 2, 3. Written as
  // the game's files are: the texture on the second line, single blanks, CR LF line ends.
  EXPECT_EQ(text,
            "hat\r\nB001MAFitlgt_relax\r\n2\r\nPELVIS\r\nSPINE\r\n"
            "2\r\n2 0 3\r\n0 3 1\r\n"
            "2\r\n0 0 2 0 1\r\n1 2 2 -1 0\r\n"
            "4\r\n0.0000000 0.0000000\r\n0.0000000 0.0000000\r\n"
            "0.5000000 0.2500000\r\n0.0000000 0.0000000\r\n"
            "1\r\n3 16384\r\n"
            "5\r\n"
            "1.0000000 0.0000000 0.0000000 0.0000000 1.0000000 0.0000000\r\n"
            "3.0000000 0.0000000 0.0000000 0.0000000 1.0000000 0.0000000\r\n"
            "0.0000000 0.0000000 0.0000000 0.0000000 1.0000000 0.0000000\r\n"
            "2.0000000 0.0000000 0.0000000 0.0000000 1.0000000 0.0000000\r\n"
            "9.0000000 9.0000000 9.0000000 1.0000000 0.0000000 0.0000000\r\n");
  // Without a texture the skin name stands on both lines.
  ASSERT_EQ(sknText(mesh, skeletons, 0, "hat", text), nullptr);
  EXPECT_EQ(text.substr(0, 10), "hat\r\nhat\r\n");

  // Read back: the same geometry in the new order, on the same bones, with the same blend.
  TMesh back;
  ASSERT_EQ(back.readSknBytes(bytesOf(text), 0), nullptr);
  const float xs[4] = {1, 3, 0, 2};
  const int bones[4] = {pelvis, pelvis, spine, spine};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(back.main.positions[i].x, xs[i]);
    EXPECT_EQ(back.main.positions[i].bone, bones[i]);
  }
  ASSERT_EQ(back.blend.positions.count(), 1);
  EXPECT_EQ(back.blend.positions[0].target, 3);
  EXPECT_FLOAT_EQ(back.blend.positions[0].weight, 0.5f);
  EXPECT_EQ(back.blend.positions[0].bone, pelvis);
}

// The name runs from the last slash or backslash to the first dot, so "hat.old.skn" gives "hat"
// and a name without a dot is taken whole. A path with no separator gets the fixed name, even
// though it has a usable file name.
TEST_F(SknExportTest, TheSkinNameComesFromThePath) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Props\\hat.old.skn", "hat"},
      {"/home/me/props/hat.old.skn", "hat"},
      {"out/cup", "cup"},
      {"hat.skn", "UnnameSKN"},
  };
  for (const auto& c : cases) EXPECT_EQ(sknSkinName(c.path), c.name) << c.path;
}

TEST_F(SknExportTest, FullFacesBecomeOneVertexPerPositionNormalAndTexture) {
  // Vertex 1 is used with two normals, vertex 2 with two texture coordinates.
  ASSERT_EQ(importObjBytes(mesh,
                           bytesOf("g SPINE\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                   "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n"
                                   "f 1/1/1 2/2/1 3/3/1\nf 2/2/2 4/4/2 3/4/2\n"),
                           std::nullopt, &skeletons, 0, true),
            nullptr);
  ASSERT_EQ(convertToCompact(mesh), nullptr);
  ASSERT_TRUE(mesh.faces.compact());
  // The six corners are six different combinations of position, texture coordinate and normal, so
  // four positions become six vertices. The copies keep the bone of the position they came from.
  EXPECT_EQ(mesh.main.positions.count(), 6);
  EXPECT_EQ(mesh.uvs.count(), 6);
  for (const TMeshVertex& v : mesh.main.positions) EXPECT_EQ(v.bone, bone("SPINE"));
  const auto& faces = mesh.faces.compactFaces();
  ASSERT_EQ(faces.count(), 2);
  // The shared position, once per normal.
  const TMeshVertex& a = mesh.main.positions[faces[0].v[1]];
  const TMeshVertex& b = mesh.main.positions[faces[1].v[0]];
  EXPECT_NE(faces[0].v[1], faces[1].v[0]);
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(mesh.main.normals[faces[0].v[1]].z, 1);
  EXPECT_FLOAT_EQ(mesh.main.normals[faces[1].v[0]].z, -1);
  // The last corner uses the fourth coordinate, (1, 1); the first face uses the third, (0, 1), at
  // the same position, so x tells the two apart.
  EXPECT_FLOAT_EQ(mesh.uvs[faces[1].v[2]].x, 1);

  std::string text;
  ASSERT_EQ(sknText(mesh, skeletons, 0, "prop", text), nullptr);
  TMesh back;
  ASSERT_EQ(back.readSknBytes(bytesOf(text), 0), nullptr);
  EXPECT_EQ(back.main.positions.count(), 6);
  EXPECT_EQ(back.faces.countFaces(), 2);
}

TEST_F(SknExportTest, ConversionAndWritingFailures) {
  const struct {
    const char* obj;
    const char* message;
  } cases[] = {
      // Two corners on one position, a corner without texture coordinate or normal.
      {"v 0 0 0\nv 1 0 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 2/1/1\n", skn_messages::kConvert},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3//1\n", skn_messages::kConvert},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1\n", skn_messages::kConvert},
  };
  for (const auto& c : cases) {
    // The import has to accept these files, so that the message checked next comes from the
    // conversion.
    ASSERT_EQ(importObjBytes(mesh, bytesOf(c.obj), std::nullopt, &skeletons, 0, true), nullptr);
    EXPECT_STREQ(convertToCompact(mesh), c.message) << c.obj;
  }
  mesh.reset(TFaceList::Mode::kCompact, true);
  std::string text;
  EXPECT_STREQ(sknText(mesh, skeletons, 0, "x", text), skn_messages::kNoData);
  mesh.loaded = 1;
  // Being marked as loaded is not enough: a mesh with no vertices or faces is turned down before
  // the file is opened, so a usable path still gives kNoData.
  EXPECT_STREQ(exportSkn(mesh, "/tmp/x.skn", 0), skn_messages::kNoData);
  // One vertex and one face are enough to get past the check for data, so that the missing folder
  // is what fails.
  addVertex(0, 0);
  mesh.faces.add(0, 0, 0);
  EXPECT_STREQ(exportSkn(mesh, "/nonexistent-folder/x.skn", 0), skn_messages::kOpen);
  // Without a context nothing is written and nothing reported.
  setCurrentMeshContext(nullptr);
  // Comes last because the context stays cleared. The same call gave kOpen a moment ago, so null
  // here does not mean that a file was written.
  EXPECT_EQ(exportSkn(mesh, "/nonexistent-folder/x.skn", 0), nullptr);
}

}  // namespace
