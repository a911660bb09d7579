// The dressed demo figure exported as OBJ and as MDL, read back by assimp: both files hold
// the same triangles at the same places (the MDL in its own units, 13.5 to ours), the OBJ
// names its material library and the textures beside it.
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "scene/Assembly.h"
#include "scene/Mdl.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

using TTriangle = std::array<aiVector3D, 3>;

struct TRead {
  std::vector<TTriangle> triangles;  // in file order, placed by the nodes' transforms
  unsigned vertices = 0;
  std::vector<std::string> textures;  // the diffuse texture of each material that has one
};

void collect(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, TRead& out) {
  const aiMatrix4x4 place = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
    out.vertices += mesh.mNumVertices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) continue;
      TTriangle t;
      for (int c = 0; c < 3; ++c)
        t[static_cast<size_t>(c)] = place * mesh.mVertices[face.mIndices[c]];
      out.triangles.push_back(t);
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) collect(scene, *node.mChildren[c], place, out);
}

bool readWithAssimp(const fs::path& path, TRead& out) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path.string(), 0);
  if (!scene || !scene->mRootNode) {
    ADD_FAILURE() << path << ": " << importer.GetErrorString();
    return false;
  }
  collect(*scene, *scene->mRootNode, aiMatrix4x4(), out);
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString texture;
    if (scene->mMaterials[m]->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS) {
      out.textures.emplace_back(texture.C_Str());
    }
  }
  return true;
}

class AssimpReadsOurExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.available());
    ASSERT_EQ(startWorld(world_, game_.path()).message, nullptr);
    figure_ = world_.figures.figure(0);
    ASSERT_NE(figure_, nullptr);
    figure_->setFigureType(1);
    figure_->hidden = 0;
    figure_->makeCurrent();
    figure_->updatePartForExport(-1);
    dir_ = fs::path(game_.path()) / "exports";
    fs::create_directories(dir_);
  }
  void TearDown() override { setCurrentMeshContext(nullptr); }

  TPrivateGameFolder game_;
  TWorld world_;
  TFigure* figure_ = nullptr;
  fs::path dir_;
};

TEST_F(AssimpReadsOurExports, ObjAndMdlHoldTheSameTrianglesInTheSamePlaces) {
  int faces = 0;
  for (int p = 0; p < 4; ++p) faces += figure_->part(p)->faces.countFaces();
  ASSERT_GT(faces, 100);

  ASSERT_EQ(figure_->exportObj((dir_ / "sim.obj").string(), nullptr), nullptr);
  TMdlOptions options;
  options.mode = 2;
  TMdlCurrentPose pose;
  TMdlWriter writer;
  ASSERT_EQ(
      writer.exportFigure(figure_, (dir_ / "sim.mdl").string(), options, pose, world_.morphNames),
      nullptr);

  TRead obj, mdl;
  ASSERT_TRUE(readWithAssimp(dir_ / "sim.obj", obj));
  ASSERT_TRUE(readWithAssimp(dir_ / "sim.mdl", mdl));
  ASSERT_EQ(obj.triangles.size(), static_cast<size_t>(faces));
  ASSERT_EQ(mdl.triangles.size(), static_cast<size_t>(faces));
  EXPECT_EQ(obj.vertices, 3u * static_cast<unsigned>(faces));
  EXPECT_EQ(mdl.vertices, obj.vertices);

  // Corner by corner, so that the faces turn the same way. The MDL's 16-bit packing over a
  // figure about two units tall loses at most a few hundred-thousandths; a mirrored axis
  // would be off by up to the figure's depth.
  double worst = 0;
  for (size_t t = 0; t < obj.triangles.size(); ++t) {
    for (size_t c = 0; c < 3; ++c) {
      const aiVector3D a = obj.triangles[t][c], b = mdl.triangles[t][c] / 13.5f;
      worst = std::max({worst, std::abs(double{a.x} - b.x), std::abs(double{a.y} - b.y),
                        std::abs(double{a.z} - b.z)});
    }
  }
  EXPECT_LT(worst, 2e-4) << "OBJ and MDL disagree as assimp reads them";

  // Up is y in both, as assimp reads them: the figure stands on its feet.
  float lowest = 1e9f, highest = -1e9f;
  for (const TTriangle& t : mdl.triangles) {
    for (const aiVector3D& v : t) {
      lowest = std::min(lowest, v.y / 13.5f);
      highest = std::max(highest, v.y / 13.5f);
    }
  }
  EXPECT_GT(highest - lowest, 1.0f);

  // The material library names a texture for each part, written beside the OBJ.
  ASSERT_EQ(obj.textures.size(), 4u);
  for (const std::string& texture : obj.textures) {
    const fs::path file = dir_ / texture;
    EXPECT_TRUE(fs::exists(file)) << texture;
    EXPECT_GT(fs::file_size(file), 54u) << texture;
  }
}

}  // namespace
