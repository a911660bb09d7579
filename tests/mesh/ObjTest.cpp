// OBJ import (corner forms, fans, negative indices, groups and bones, normals, planar
// mapping, un-posing, bad files and every line prefix) and the part writer.
#include <cmath>
#include <cstdio>
#include <string>

#include "Builders.h"
#include "mesh/Deform.h"
#include "mesh/Mesh.h"
#include "mesh/Obj.h"

namespace {

// Parses OBJ text from memory into the one mesh member and lets the tests look at the result.
// Tests that import several times reuse that mesh, so an import has to replace what the one before
// it left: a case that expects one face would fail if the two triangles of an earlier quad were
// still there.
class ObjTest : public MeshContextTest {
 protected:
  // Null means success and any other result is the message of the failure, so callers compare the
  // return value with nullptr before they read the mesh. Without rev the companion stays empty,
  // which is not the same as passing one with no bytes.
  const char* import(const std::string& text, bool bind = true, const std::string* rev = nullptr) {
    const std::vector<uint8_t> bytes = bytesOf(text);
    // Declared outside the if because companion only views these bytes: the storage has to live
    // until importObjBytes returns.
    std::vector<uint8_t> revBytes;
    std::optional<std::span<const uint8_t>> companion;
    if (rev) {
      revBytes = bytesOf(*rev);
      companion = revBytes;
    }
    return importObjBytes(mesh, bytes, companion, &skeletons, 0, bind);
  }
  // Reads the full face list, which is the layout an import leaves behind. The index is not
  // checked here, so tests assert the import or the face count first.
  const TMeshFace& face(int i) const { return mesh.faces.fullFaces()[i]; }
  TMesh mesh;
};

// Writes n vertex lines with x = i, y = i % 3 and z = 0; for n = 4 the last line is "v 3 0 0". A
// negative index such as -3 can only be checked against a known count, which n supplies.
std::string vertices(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "v " + std::to_string(i) + " " + std::to_string(i % 3) + " 0\n";
  return text;
}

// File indices start at 1 and mesh indices at 0, with -1 for a part the corner leaves out. A
// polygon of n corners gives n - 2 triangles that share its first corner, so the five corners give
// three. Negative indices count back from the end of their own list: with ten vertices -3 is 10 -
// 3 = 7, and with four normals -1 is 3. The keyword is also taken as "F" and "fo".
TEST_F(ObjTest, FacesBecomeFansWithTheirCornerForms) {
  const struct {
    const char* faces;
    std::vector<std::array<int, 3>> vertex, texture, normal;
  } cases[] = {
      {"f 1 2 3 4\n",
       {{0, 1, 2}, {0, 2, 3}},
       {{-1, -1, -1}, {-1, -1, -1}},
       {{-1, -1, -1}, {-1, -1, -1}}},
      {"f -3 -2 -1\n", {{7, 8, 9}}, {{-1, -1, -1}}, {{-1, -1, -1}}},
      {"f 1//4 2//3 3//2\n", {{0, 1, 2}}, {{-1, -1, -1}}, {{3, 2, 1}}},
      {"f 1/4 2/3 3/2\n", {{0, 1, 2}}, {{3, 2, 1}}, {{-1, -1, -1}}},
      {"F 1/1/2 2/2/3 3/3/4 4/4/1 5/1/1\n",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 0}},
       {{1, 2, 3}, {1, 3, 0}, {1, 0, 0}}},
      {"fo -10/-4/-1 2/-3/-2 3/-2/-3\n", {{0, 1, 2}}, {{0, 1, 2}}, {{3, 2, 1}}},
  };
  for (const auto& c : cases) {
    // The vt and vn lines are there even for cases whose corners name neither. Without a vn line
    // the importer would make flat normals, and without a vt line a bound import would add a
    // planar mapping, so the expected -1 entries would be filled in.
    const std::string text = vertices(10) + "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n" +
                             "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 0 0 -1\n" + c.faces;
    ASSERT_EQ(import(text), nullptr) << c.faces;
    // Has to stop the test on a mismatch, because the loop below indexes the faces by the expected
    // count.
    ASSERT_EQ(mesh.faces.countFaces(), static_cast<int>(c.vertex.size())) << c.faces;
    for (size_t f = 0; f < c.vertex.size(); ++f) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(face(static_cast<int>(f)).vertex[k], c.vertex[f][k]) << c.faces << f << k;
        EXPECT_EQ(face(static_cast<int>(f)).texture[k], c.texture[f][k]) << c.faces << f << k;
        EXPECT_EQ(face(static_cast<int>(f)).normal[k], c.normal[f][k]) << c.faces << f << k;
      }
    }
    EXPECT_TRUE(mesh.loaded);
    EXPECT_FALSE(mesh.faces.compact());
  }
}

// Vertices take the bone of the group line above them, and faces take the group and material in
// force at their own line. The bare "g" before the last vertex does not end the group for faces:
// face 0 still reports Nobody. Keywords work in upper case too, as "G R_ARM" shows.
TEST_F(ObjTest, GroupsBindVerticesToTheirBones) {
  const std::string text =
      "v 0 0 0\nvt 0 0\ng SPINE\nv 1 0 0\nusemtl skin\ng Nobody\nv 0 1 0\ng\nv 0 0 1\n"
      "f 1 2 3\nG R_ARM\nf 2 3 4\n";
  // Bound: bones by name (unknown 0); the rest pose un-poses every vertex by bone 0's inverse,
  // the identity here.
  ASSERT_EQ(import(text), nullptr);
  const int expected[4] = {0, bone("SPINE"), 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.main.positions[i].bone, expected[i]) << i;
  // Groups and materials share one name table, told apart by a leading g or m, so a group and a
  // material of the same name do not collide. SPINE is in the table although no face uses it.
  EXPECT_GE(mesh.groupNames.find("gSPINE"), 0);
  EXPECT_STREQ(mesh.groupNames.name(face(0).group), "gNobody");
  EXPECT_STREQ(mesh.groupNames.name(face(0).material), "mskin");
  EXPECT_STREQ(mesh.groupNames.name(face(1).group), "gR_ARM");
  // A bound import makes one colour string of 12 characters per entry of the shared table, so the
  // two counts have to move together.
  EXPECT_EQ(mesh.colourStrings.count(), mesh.groupNames.count());
  EXPECT_EQ(std::string(mesh.colourStrings.name(0)).size(), 12u);
  EXPECT_TRUE(mesh.skinned);
  // Unbound: every vertex on bone 0, no colour strings.
  ASSERT_EQ(import(text, false), nullptr);
  // This import goes into the mesh that was just bound, so it also shows that the earlier bones,
  // skinned flag and colour strings are gone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.main.positions[i].bone, 0) << i;
  EXPECT_FALSE(mesh.skinned);
  EXPECT_EQ(mesh.colourStrings.count(), 0);
}

TEST_F(ObjTest, NormalsAreFlatOnlyWithoutAnyNormalLine) {
  ASSERT_EQ(import("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 3\nf 1 4 2\n"), nullptr);
  ASSERT_EQ(mesh.main.normals.count(), 2);  // two faces share one normal
  EXPECT_EQ(face(0).normal[0], face(1).normal[2]);
  EXPECT_FLOAT_EQ(mesh.main.normals[face(0).normal[0]].z, 1);
  // The flat normal follows the corner order. Face "1 4 2" has the edges (0, 0, 1) and (1, 0, 0),
  // whose cross product is (0, 1, 0); the reverse order would give y = -1.
  EXPECT_FLOAT_EQ(mesh.main.normals[face(2).normal[1]].y, 1);

  // A single vn line turns flat normals off for the whole file. Corners that name no normal then
  // stay at -1, even in a face where another corner has one.
  ASSERT_EQ(import("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1 2 3//1\n"), nullptr);
  EXPECT_EQ(face(0).normal[0], -1);
  EXPECT_EQ(face(0).normal[1], -1);
  EXPECT_EQ(face(0).normal[2], 0);
}

TEST_F(ObjTest, PlanarMappingSpansThePositionsWhenBoundWithoutTextureLines) {
  ASSERT_EQ(import("v -1 2 5\nv 3 2 5\nv 1 4 5\nv 1 3 5\nf 1 2 3 4\n"), nullptr);
  ASSERT_EQ(mesh.uvs.count(), 4);
  // x runs from -1 to 3 and y from 2 to 4, so u = (x + 1) / 4 and v = (y - 2) / 2. The last vertex
  // (1, 3) gives (0.5, 0.5); z plays no part.
  const float expected[4][2] = {{0, 0}, {1, 0}, {0.5f, 1}, {0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(mesh.uvs[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(mesh.uvs[i].y, expected[i][1]) << i;
  }
  // The mapping makes one coordinate per vertex, so a corner's texture index equals its vertex
  // index. Face 1 is the second fan triangle 0, 2, 3.
  EXPECT_EQ(face(1).texture[2], 3);
  // A flat extent counts as 1; unbound imports get no mapping.
  ASSERT_EQ(import("v 2 7 0\nv 3 7 0\nv 4 7 1\nf 1 2 3\n"), nullptr);
  // x runs from 2 to 4, so u = (4 - 2) / 2 = 1. y is 7 throughout, and v = (7 - 7) / 1 = 0 where
  // the real extent would divide by zero.
  EXPECT_FLOAT_EQ(mesh.uvs[2].x, 1);
  EXPECT_FLOAT_EQ(mesh.uvs[2].y, 0);
  ASSERT_EQ(import("v 2 7 0\nv 3 7 0\nv 4 7 1\nf 1 2 3\n", false), nullptr);
  EXPECT_EQ(mesh.uvs.count(), 0);
}

// A record is a bone name, four rows for positions with the move in the last row, then four rows
// for normals. The rows are applied as they stand, without being inverted: SPINE takes (1, 1, 1)
// to (1, 0, 1), and PELVIS falls back to ROOT's, which takes (2, 2, 2) to (7, 2, 2).
TEST_F(ObjTest, TheCompanionUnposesEachBoneAndTheFirstRecordTheRest) {
  // SPINE's record moves by (0, -1, 0), ROOT's (the first) by (5, 0, 0); PELVIS has none.
  const std::string rev =
      "ROOT\n1 0 0 0\n0 1 0 0\n0 0 1 0\n5 0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
      "SPINE\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 -1 0 1\n0 1 0 0\n-1 0 0 0\n0 0 1 0\n0 0 0 1\n";
  const std::string text =
      "g SPINE\nv 1 1 1\nvn 1 0 0\ng PELVIS\nv 2 2 2\nvn 1 0 0\nv 3 3 3\nf 1 2 3\n";
  ASSERT_EQ(import(text, true, &rev), nullptr);
  const float expected[3][3] = {{1, 0, 1}, {7, 2, 2}, {8, 3, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(mesh.main.positions[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(mesh.main.positions[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(mesh.main.positions[i].z, expected[i][2]) << i;
  }
  // The normal with the vertex's index turns with its bone's normal record.
  EXPECT_FLOAT_EQ(mesh.main.normals[0].y, 1);
  EXPECT_FLOAT_EQ(mesh.main.normals[1].x, 1);
}

// A file without vertices or without faces reports kNoData, even when its only face names missing
// vertices; a malformed line or a bad index reports kData. Negative indices count from what has
// been read so far: "f 1 2 -3" after two vertices fails although a third follows, while counting
// from the whole file would make it valid.
TEST_F(ObjTest, BadFilesFailWithTheirMessages) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", obj_messages::kNoData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\n", obj_messages::kNoData},
      {"f 1 2 3\n", obj_messages::kNoData},
      {"v 0 0 0\nf 1 2\n", obj_messages::kData},
      {"v 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1\nf 1 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0\nf 1 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0 0 0\nf 1 2 3\n", obj_messages::kData},
      // Corner indices outside what the file holds, and corners of other forms.
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nf 1 2 -3\nv 0 1 0\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//2 2//1 3//1\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2/3/4 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/ 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf a 2 3\n", obj_messages::kData},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999\n", obj_messages::kData},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(import(c.text), c.message) << c.text;
    EXPECT_FALSE(mesh.loaded) << c.text;
    EXPECT_EQ(mesh.faces.size(), 0) << c.text;
  }
  // Only the path form can report kOpen, since the byte form has nothing to open.
  EXPECT_STREQ(importObj(mesh, "/nonexistent/x.obj", &skeletons, 0, true), obj_messages::kOpen);
}

// Every line prefix of a valid file fails with a message or imports the faces it holds.
TEST_F(ObjTest, EveryLinePrefixFailsCleanlyOrImportsWhatItHolds) {
  const std::string text =
      "# a prop\nv 0 0 0\nv 1 0 0\nvt 0 0\nvt 1 1\ng SPINE\nv 0 1 0\nv 1 1 0\nvn 0 0 1\n"
      "usemtl cloth\nf 1/1/1 2/2/1 3/1/1\nf -1/-1/-1 -2/-2/-1 -3/-1/-1 -4/-2/-1\n";
  // Holds the newline that ends the current prefix. Once none is left it becomes npos, the prefix
  // is the whole text, and the loop ends after that pass.
  size_t at = 0;
  int faces = 0;
  while (at != std::string::npos) {
    at = text.find('\n', at + 1);
    const std::string prefix = text.substr(0, at == std::string::npos ? text.size() : at + 1);
    // faces keeps its value between passes, so it only changes when a face line has been
    // completed: 1 after the triangle, then 3, because the quad adds two.
    if (prefix.rfind("f ") != std::string::npos && prefix.back() == '\n') {
      faces = prefix.find("f -1") != std::string::npos ? 3 : 1;
    }
    const char* message = import(prefix);
    if (faces == 0) {
      EXPECT_STREQ(message, obj_messages::kNoData) << prefix;
    } else {
      EXPECT_EQ(message, nullptr) << prefix;
      EXPECT_EQ(mesh.faces.countFaces(), faces) << prefix;
    }
  }
  // Cut inside lines: never a crash, always a message or a mesh.
  for (size_t n = 0; n <= text.size(); ++n) {
    const char* message = import(text.substr(0, n));
    // The outcome is not predicted here because a cut line can still be valid: a last corner cut
    // to "3" is a plain vertex corner, while "3/" is an error. What has to hold is that the
    // message and the loaded flag agree.
    EXPECT_EQ(message == nullptr, mesh.loaded != 0) << n;
  }
}

// A compact mesh on two bones written with the identity transforms.
TEST_F(ObjTest, PartWriterListsVerticesNormalsTexturesAndFacesByBone) {
  mesh.reset(TFaceList::Mode::kCompact, true);
  const int spine = bone("SPINE"), pelvis = bone("PELVIS");
  const int bones[4] = {pelvis, pelvis, spine, spine};
  for (int i = 0; i < 4; ++i) {
    TMeshVertex p(static_cast<float>(i), 0.5f, 0), n(0, 0, 1);
    p.bone = n.bone = static_cast<int8_t>(bones[i]);
    mesh.main.positions.push(p);
    mesh.main.normals.push(n);
    mesh.uvs.push(TMeshVertex(0.25f, 0.2f, 0));
  }
  // A face goes under the bone that corners 1 and 2 share, and under corner 0's when they differ.
  // That puts the second face under SPINE although its first corner is on PELVIS.
  mesh.faces.add(0, 1, 2);  // corners 1 and 2 differ: bone of corner 0
  mesh.faces.add(0, 2, 3);  // corners 1 and 2 on SPINE
  mesh.faces.add(1, 2, 3);
  mesh.loaded = 1;
  TBoneMatrixSet identity;
  TPose pose;
  FILE* file = std::tmpfile();
  // The file index of the part's first vertex, moved on by the writer so that a following part can
  // continue the numbering. Vertex 0 is written as 11, and four vertices leave 15. One index
  // serves all three slots of a corner, as the part lists a position, texture coordinate and
  // normal per vertex.
  int base = 11;
  ASSERT_EQ(writeObjPart(file, mesh, identity, pose, base, "Prop0", &skeletons, 0), nullptr);
  EXPECT_EQ(base, 15);
  // C requires a repositioning call between writing a stream and reading it, and the text has to
  // be read from its start.
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  // The texture v is flipped on the way out, 1 - 0.2 = 0.8, and equal normals and coordinates are
  // not merged.
  EXPECT_EQ(text,
            "\ng PELVIS\nv 0.00000 0.50000 0.00000\nv 1.00000 0.50000 0.00000\n"
            "g SPINE\nv 2.00000 0.50000 0.00000\nv 3.00000 0.50000 0.00000\n"
            "\nvn 0.00000 0.00000 1.00000\nvn 0.00000 0.00000 1.00000\n"
            "vn 0.00000 0.00000 1.00000\nvn 0.00000 0.00000 1.00000\n"
            "\nvt 0.25000 0.80000\nvt 0.25000 0.80000\nvt 0.25000 0.80000\nvt 0.25000 0.80000\n"
            "\nusemtl Prop0\n"
            "g PELVIS\nf 11/11/11 12/12/12 13/13/13\n"
            "g SPINE\nf 11/11/11 13/13/13 14/14/14\nf 12/12/12 13/13/13 14/14/14\n");
}

}  // namespace
