// Every mesh and texture of the demo game folder, loose and from its archives, loaded by
// catalogue entry; the ".ske" override; and the mesh and bmp commands.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Builders.h"
#include "DemoGame.h"
#include "assets/Catalogue.h"
#include "cli/CliRun.h"
#include "mesh/Mesh.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;
using E = TCatalogueEntry;

namespace {

// Gives each texture a new name, starting at 1, without a graphics context, so textures can count
// as loaded here.
class CountingUploader : public TTextureUploader {
 public:
  uint32_t upload(const COGLBitmap&) override { return ++uploads; }
  void release(uint32_t) override {}
  uint32_t uploads = 0;
};

class DemoFolderTest : public ::testing::Test {
 protected:
  // Skeletons come first because the catalogue's reload is given them. loadPart takes no context
  // argument, so the context is filled in and made current before a mesh is loaded. A failed
  // ASSERT in here leaves only this helper, not the test that called it.
  void scan(const std::string& game) {
    ASSERT_EQ(skeletons.loadStartupSkeletons(game, nullptr), nullptr);
    catalogue.addSearchPath(game);
    catalogue.reload(skeletons, nullptr);
    context.skeletons = &skeletons;
    context.catalogue = &catalogue;
    context.morphNames = &morphNames;
    context.textureLoader.setUploader(&uploader);
    setCurrentMeshContext(&context);
  }
  // The context is a member of the fixture, so the current pointer is cleared before the fixture
  // goes away.
  void TearDown() override { setCurrentMeshContext(nullptr); }
  // The skeleton of the figure that wears the part.
  int skeletonFor(int index) {
    // Categories 2 and 3 share skeleton 1. The cat and dog skeletons are looked up in the list,
    // since their places depend on what was loaded; the remaining categories use skeleton 0.
    switch (catalogue.category(index)) {
      case 2:
      case 3:
        return 1;
      case 4:
        return skeletons.catIndex();
      case 5:
        return skeletons.dogIndex();
      default:
        return 0;
    }
  }

  // Archived parts are extracted into the game folder: this one is the test's own.
  TPrivateGameFolder game_;
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  TNameTable morphNames;
  TMeshContext context;
  CountingUploader uploader;
};

TEST_F(DemoFolderTest, EveryMeshAndTextureLoadsLooseAndFromArchives) {
  scan(game_.path());
  int loaded[2][2] = {};  // [texture][archived]
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    const uint8_t kind = catalogue.entry(i)->kind();
    if (kind != E::kKindMesh && kind != E::kKindTexture) continue;
    const bool texture = kind == E::kKindTexture;
    TMesh mesh;
    // loadPart returns true on failure and leaves the reason in the context's errorText.
    ASSERT_FALSE(mesh.loadPart(i, skeletonFor(i)))
        << catalogue.displayName(i) << ": " << context.errorText;
    if (texture) {
      EXPECT_TRUE(mesh.texture.loaded) << catalogue.displayName(i);
      EXPECT_EQ(mesh.textureIndex, i);
    } else {
      EXPECT_TRUE(mesh.loaded) << catalogue.displayName(i);
      EXPECT_EQ(mesh.meshIndex, i);
      EXPECT_GT(mesh.faces.countFaces(), 0);
      // Each main vertex needs its own texture coordinate; the blend vertices are not counted.
      EXPECT_EQ(mesh.uvs.count(), mesh.main.positions.count());
    }
    // Both bools serve as indexes, so an archived texture is counted in loaded[1][1].
    ++loaded[texture][catalogue.isArchived(i)];
  }
  // Without this the test would also pass on a folder that had, say, no archived textures at all.
  for (int t = 0; t < 2; ++t)
    for (int a = 0; a < 2; ++a) EXPECT_GT(loaded[t][a], 0) << t << a;
}

// The demo kit writes the same left hand as SKN for the man and as BMF for the woman.
TEST_F(DemoFolderTest, SknAndBmfOfTheSameMeshGiveTheSameMesh) {
  scan(game_.path());
  const std::string hands = std::string(TAVORIN_DEMO_DIR) + "/GameData/Obj";
  TMesh skn, bmf;
  // Both are read for skeleton 0, so that their bone numbers can be compared.
  ASSERT_EQ(skn.readSkn(hands + "M/Hand/xskin-hmlo-L_HAND-HANDML.skn", 0), nullptr);
  ASSERT_EQ(bmf.readBmf(hands + "F/Hand/xskin-hflo-L_HAND-HANDFL.bmf", 0), nullptr);
  ASSERT_EQ(skn.faces.countFaces(), bmf.faces.countFaces());
  for (int f = 0; f < skn.faces.countFaces(); ++f)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(skn.faces.compactFaces()[f].v[k], bmf.faces.compactFaces()[f].v[k]);
  // The main and blend vertices are compared separately, each with its normals; texture
  // coordinates exist for the main ones only.
  const std::pair<const TVertexArray*, const TVertexArray*> arrays[] = {
      {&skn.main.positions, &bmf.main.positions},
      {&skn.main.normals, &bmf.main.normals},
      {&skn.uvs, &bmf.uvs},
      {&skn.blend.positions, &bmf.blend.positions},
      {&skn.blend.normals, &bmf.blend.normals}};
  for (const auto& [a, b] : arrays) {
    // This has to stop the test, because the loop below indexes both arrays by the count of the
    // first.
    ASSERT_EQ(a->count(), b->count());
    for (int i = 0; i < a->count(); ++i) {
      const TMeshVertex &p = (*a)[i], &q = (*b)[i];
      // SKN is text, so its decimals may differ slightly from the other file's floats. Bones and
      // targets are whole numbers and must match exactly.
      EXPECT_NEAR(p.x, q.x, 1e-5);
      EXPECT_NEAR(p.y, q.y, 1e-5);
      EXPECT_NEAR(p.z, q.z, 1e-5);
      EXPECT_EQ(p.bone, q.bone);
      EXPECT_EQ(p.target, q.target);
      EXPECT_NEAR(p.weight, q.weight, 1e-6);
    }
  }
  // Two empty meshes would pass all the comparisons above.
  EXPECT_GT(skn.main.positions.count(), 0);
}

TEST_F(DemoFolderTest, OverrideRecordIsReadBeforeTheGameFile) {
  // A copy of the game folder, with a part record beside the hat prop.
  const fs::path game = fs::temp_directory_path() / "tavorin-mesh-override";
  // A run that stopped at an ASSERT leaves its folder behind, and the copy would fail on files
  // that already exist.
  fs::remove_all(game);
  fs::copy(TAVORIN_DEMO_DIR, game, fs::copy_options::recursive);
  {
    // This context lasts only to the end of the block, so scan has to make the fixture's own
    // current before the next mesh is loaded.
    TMeshContext scratch;
    TSkeletonList small;
    const std::string text = skeletonText(humanoidBones(), true);
    ASSERT_EQ(
        small.loadTextSkeleton("\\GameData\\adult-skeleton.cmx",
                               reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr),
        nullptr);
    scratch.skeletons = &small;
    setCurrentMeshContext(&scratch);
    TMesh record;
    ASSERT_EQ(record.readSknBytes(bytesOf(sknText(SkinRecipe{})), 0), nullptr);
    TNameTable names;
    // The record takes the mesh's own name with ".ske" and lies in the same folder, which is how
    // loadPart comes to find it.
    ASSERT_TRUE(
        record.writeRecordFile((game / "GameData/ObjP/xskin-hat-HEAD-HAT.ske").string(), names));
  }
  scan(game.string());
  const int hat = catalogue.findByDisplayName("xskin-hat-HEAD-HAT");
  ASSERT_GE(hat, 0);
  TMesh mesh;
  ASSERT_FALSE(mesh.loadPart(hat, 0)) << context.errorText;
  // Four main vertices and one blend vertex are the small recipe's mesh, so these counts show that
  // the record was read and not the hat. The index is still the hat's catalogue entry.
  EXPECT_EQ(mesh.main.positions.count(), 4);
  EXPECT_EQ(mesh.blend.positions.count(), 1);
  EXPECT_EQ(mesh.meshIndex, hat);
  fs::remove_all(game);
}

TEST_F(DemoFolderTest, UnknownIndexIsNoEntity) {
  scan(game_.path());
  TMesh mesh;
  // Valid indexes run from 0 to entryCount() - 1; the two tried here lie just outside at either
  // end.
  EXPECT_TRUE(mesh.loadPart(-1, 0));
  EXPECT_STREQ(context.errorText, mesh_messages::kNoEntity);
  EXPECT_TRUE(mesh.loadPart(catalogue.entryCount(), 0));
}

TEST(MeshCommandTest, PrintsCountsBonesAndBox) {
  // The head is an archive member, extracted into the game folder: this one is the test's own.
  const TPrivateGameFolder folder;
  if (!folder.available()) GTEST_SKIP() << "no demo game folder";
  // The spaces on both sides keep the folder a separate argument when the command line is put
  // together.
  const std::string game = " " + folder.path() + " ";
  const CliRun run = runCli("mesh" + game + "xskin-c006fa_deb-HEAD-HEAD");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_GT(json["vertices"].get<int>(), 0);
  EXPECT_EQ(json["uvs"], json["vertices"]);
  EXPECT_EQ(json["bones"], nlohmann::json::array({"HEAD"}));
  // The command was given a mesh and no texture, so the field is there but null.
  EXPECT_TRUE(json["texture"].is_null());
  // The box is its lowest corner, then its highest; element 1 of each is y.
  EXPECT_LT(json["bbox"][0][1].get<float>(), json["bbox"][1][1].get<float>());

  const CliRun missing = runCli("mesh" + game + "no-such-mesh");
  EXPECT_EQ(missing.status, 1);
  // The message names what was looked for, and where.
  EXPECT_NE(missing.err.find(" (no-such-mesh): No entity found\n"), std::string::npos)
      << missing.err;
  // Status 2 means the command was called wrongly, here without a mesh name; status 1 means it ran
  // and failed.
  EXPECT_EQ(runCli("mesh" + game).status, 2);
}

TEST(MeshCommandTest, BmpSizesAndMessages) {
  const CliRun cup = runCli(std::string("bmp ") + TAVORIN_DEMO_DIR + "/GameData/TexP/prop-cup.bmp");
  ASSERT_EQ(cup.status, 0) << cup.err;
  EXPECT_EQ(nlohmann::json::parse(cup.out),
            nlohmann::json({{"width", 30}, {"height", 20}, {"bits", 24}}));
  const CliRun missing = runCli("bmp /nonexistent.bmp");
  EXPECT_EQ(missing.status, 1);
  // The message shows the path in the platform's own form, so the expected text is converted in
  // the same way.
  EXPECT_EQ(missing.err, nativePath("/nonexistent.bmp") + ": Failed to open file\n");
}

}  // namespace
