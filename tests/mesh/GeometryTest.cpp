// De-duplicated points, flat normals, face chains, bounding boxes and colour strings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mesh/Mesh.h"

namespace {

TEST(GeometryTest, NearPointsShareOneRecord) {
  TVertexArray set;
  EXPECT_EQ(addUniquePoint(set, 0.5f, 0.25f, -1), 0);
  EXPECT_EQ(addUniquePoint(set, 0.5f + 5e-7f, 0.25f, -1), 0);
  EXPECT_EQ(addUniquePoint(set, 0.5f, 0.25f, -0.99f), 1);
  EXPECT_EQ(addUniquePoint(set, 300, -1e30f, 0), 2);  // far outside the bucket range
  EXPECT_EQ(addUniquePoint(set, 300, -1e30f, 0), 2);
  EXPECT_EQ(addUniquePoint(set, 0.5f, 0.25f, -1), 0);
  EXPECT_EQ(set.count(), 3);
  // An emptied set starts a fresh table.
  set.clear();
  EXPECT_EQ(addUniquePoint(set, 0.5f, 0.25f, -0.99f), 0);
}

// A full mesh: a unit square in the z = 0 plane cut into two triangles, and a third triangle
// standing in x = 0.
void fillFull(TMesh& m) {
  m.reset(TFaceList::Mode::kFull, false);
  const float points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& p : points) m.main.positions.push(TMeshVertex(p[0], p[1], p[2]));
  m.faces.add(0, 1, 2);
  m.faces.add(0, 2, 3);
  m.faces.add(0, 4, 3);
}

TEST(GeometryTest, FlatNormalsAreSharedBetweenFacesOfOnePlane) {
  TMesh m;
  fillFull(m);
  m.buildFlatNormals();
  ASSERT_EQ(m.main.normals.count(), 2);
  const auto& f = m.faces.fullFaces();
  EXPECT_EQ(f[0].normal[0], f[1].normal[2]);
  EXPECT_FLOAT_EQ(m.main.normals[f[0].normal[0]].z, 1);
  EXPECT_FLOAT_EQ(m.main.normals[f[2].normal[1]].x, -1);
}

TEST(GeometryTest, FaceChainsLinkEveryFaceOfAVertex) {
  TMesh m;
  fillFull(m);
  m.faces.add(1, 1, 2);  // two equal corners
  m.faces.add(2, 3, 9);  // corner out of range
  EXPECT_EQ(m.faceChains(), 3);
  // Vertex 0 is used by faces 2, 1, 0 (newest first).
  std::vector<int> chain;
  for (int face = m.main.positions[0].chain; face >= 0; face = m.faces.fullFaces()[face].chain[0])
    chain.push_back(face);
  EXPECT_EQ(chain, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(m.main.positions[2].chain, 4);  // face 4 linked vertex 2 through corner 0
}

TEST(GeometryTest, BoundingBoxResetsOrExtends) {
  TMesh m;
  fillFull(m);
  TVector3 min, max;
  m.boundingBox(min, max, true);
  EXPECT_FLOAT_EQ(min.x, 0);
  EXPECT_FLOAT_EQ(max.z, 1);
  max = {5, 5, 5};
  m.boundingBox(min, max, false);
  EXPECT_FLOAT_EQ(max.y, 5);
  TMesh empty;
  empty.boundingBox(min, max, true);
  EXPECT_FLOAT_EQ(min.x, 10000);
  EXPECT_FLOAT_EQ(max.x, -10000);
}

TEST(GeometryTest, ColourStringsFollowTheGroupNames) {
  TMesh m;
  m.groupNames.add("gbody");
  m.groupNames.add("mskin");
  std::srand(7);
  m.addColourStrings(false);
  ASSERT_EQ(m.colourStrings.count(), 2);
  const std::string first = m.colourStrings.name(0);
  EXPECT_EQ(first.size(), 12u);  // left-aligned in twelve characters
  EXPECT_LE(std::atoi(first.c_str()), 0xFFFFFF);
  m.groupNames.add("ghead");
  m.addColourStrings(false);
  EXPECT_EQ(m.colourStrings.count(), 3);
  EXPECT_EQ(std::string(m.colourStrings.name(0)), first);
  m.addColourStrings(true);
  EXPECT_EQ(m.colourStrings.count(), 3);
}

}  // namespace
