// glTF export of the dressed demo figure with a skill and with keyframes: the Khronos validator
// finds no error in the binary or the JSON form, and assimp reads back the same joints,
// vertices and frames.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "DemoGame.h"
#include "mesh/MeshContext.h"
#include "scene/Assembly.h"
#include "scene/GltfExport.h"
#include "scene/World.h"
#include "scene/WorldStart.h"

namespace fs = std::filesystem;

namespace {

// Takes figure 0 of the demo game through exportGltf and checks each written file from two sides
// that share no code with the exporter. SetUp loads the world and readies the figure, and a test
// may then give it motion, which must happen before the export. The exporter fills a TGltfSummary.
// expectValid hands the file to a validator run as a child process, while readBack condenses what
// assimp loads into a TReadBack. expectSameFigure then holds that against the summary and the bone
// names of the world's skeleton.
class GltfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.available());
    ASSERT_EQ(startWorld(world, game_.path()).message, nullptr);
    figure = world.figures.figure(0);
    figure->setFigureType(0);
    figure->hidden = 0;
    figure->updatePartForExport(-1);
    // The test's name and the process id keep tests that run at the same time in separate folders.
    dir = fs::temp_directory_path() /
          ("tavorin-gltf-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the current context is cleared
    // while world still exists.
    setCurrentMeshContext(nullptr);
    fs::remove_all(dir);
  }
  void wave() {
    ASSERT_EQ(
        figure->animation.loadSkillText(game_.path() + "/GameData/Animation/Adult/a2o-wave.cmx",
                                        world.skeletons, figure->skeleton, false),
        nullptr);
    ASSERT_GT(figure->animation.frameCount, 5);
  }

  // The validator's report of the file: {"errors", "warnings", "messages"}.
  nlohmann::json validate(const fs::path& file) {
    if (std::string(TAVORIN_NODE).empty()) return nullptr;
    const std::string command = "NODE_PATH=" + std::string(TAVORIN_GLTF_MODULES) + " " +
                                TAVORIN_NODE + " " + TAVORIN_GLTF_VALIDATE + " " + file.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string out;
    char chunk[4096];
    // Reads to the end of the output before pclose, since a child with more to write than the pipe
    // holds would otherwise block.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    const size_t line = out.find('\n');
    // Only the first line is parsed; without a newline, find gives npos and substr takes the whole
    // output. The last argument turns exceptions off: malformed text gives a discarded value,
    // which fails is_object() in expectValid.
    return nlohmann::json::parse(out.substr(0, line), nullptr, false);
  }

  void expectValid(const fs::path& file) {
    // The skip returns from this helper only. The calling test goes on to its assimp checks and
    // can still fail there.
    if (std::string(TAVORIN_NODE).empty()) GTEST_SKIP() << "node is not installed";
    const nlohmann::json report = validate(file);
    ASSERT_TRUE(report.is_object()) << file;
    EXPECT_EQ(report["errors"], 0) << report.dump(1);
  }

  // What assimp reads back.
  struct TReadBack {
    bool read = false;
    int vertices = 0;
    std::set<std::string> nodes;
    int animatedNodes = 0;
    int rotationKeys = -1;  // of every channel, -1 when they differ
    double ticksPerSecond = 0;
    double duration = 0;
    int textures = 0;
  };
  TReadBack readBack(const fs::path& file) {
    TReadBack r;
    Assimp::Importer importer;
    // With no post-processing flags assimp neither joins nor splits vertices for us, so their
    // number can be compared with the exporter's. The importer owns the scene, which is why the
    // results are copied into r.
    const aiScene* scene = importer.ReadFile(file.string(), 0);
    if (!scene) {
      ADD_FAILURE() << importer.GetErrorString();
      return r;
    }
    r.read = true;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      r.vertices += static_cast<int>(scene->mMeshes[m]->mNumVertices);
    std::function<void(const aiNode*)> walk = [&](const aiNode* node) {
      r.nodes.insert(node->mName.C_Str());
      for (unsigned c = 0; c < node->mNumChildren; ++c) walk(node->mChildren[c]);
    };
    walk(scene->mRootNode);
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
      // The comparison applies to the sum, so a material adds 0 or 1: one diffuse and one base
      // colour texture give 2 > 0, which adds 1.
      r.textures +=
          static_cast<int>(scene->mMaterials[m]->GetTextureCount(aiTextureType_DIFFUSE) +
                               scene->mMaterials[m]->GetTextureCount(aiTextureType_BASE_COLOR) >
                           0);
    }
    if (scene->mNumAnimations > 0) {
      const aiAnimation* a = scene->mAnimations[0];
      r.animatedNodes = static_cast<int>(a->mNumChannels);
      r.ticksPerSecond = a->mTicksPerSecond;
      r.duration = a->mDuration;
      for (unsigned c = 0; c < a->mNumChannels; ++c) {
        const int keys = static_cast<int>(a->mChannels[c]->mNumRotationKeys);
        if (c == 0) r.rotationKeys = keys;
        // Key counts of 12, 12 and 1 end at -1, and a later 12 differs from -1 and leaves it
        // there.
        if (keys != r.rotationKeys) r.rotationKeys = -1;
      }
    }
    return r;
  }

  void expectSameFigure(const TReadBack& r, const TGltfSummary& summary) {
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.vertices, summary.vertices);
    for (int b = 0; b < world.skeletons.boneCount(figure->skeleton); ++b) {
      // The names are in a set, so a count of 1 means present, not unique.
      EXPECT_EQ(r.nodes.count(world.skeletons.boneName(figure->skeleton, b)), 1u)
          << world.skeletons.boneName(figure->skeleton, b);
    }
    // Compares textured materials with pictures, which agree as long as no two materials share a
    // picture.
    EXPECT_EQ(r.textures, summary.pictures);
  }

  TPrivateGameFolder game_;
  TWorld world;
  TFigure* figure = nullptr;
  fs::path dir;
};

TEST_F(GltfExportTest, TheFigureWithASkillIsValidAndReadsBackInBothForms) {
  wave();
  const int frames = figure->animation.frameCount;
  for (const char* name : {"sim.glb", "sim.gltf"}) {
    SCOPED_TRACE(name);
    TGltfSummary summary;
    ASSERT_EQ(exportGltf(*figure, (dir / name).string(), &summary), nullptr);
    EXPECT_EQ(summary.joints, world.skeletons.boneCount(figure->skeleton));
    EXPECT_EQ(summary.primitives, 4);  // head, body and two hands
    EXPECT_EQ(summary.pictures, 4);
    EXPECT_EQ(summary.frames, frames);
    // The wave moves the right arm: its four joints.
    EXPECT_EQ(summary.channels, 4);
    expectValid(dir / name);
    const TReadBack r = readBack(dir / name);
    expectSameFigure(r, summary);
    EXPECT_EQ(r.animatedNodes, 4);
    EXPECT_EQ(r.rotationKeys, frames);
  }
  // The JSON form has its pictures beside it.
  EXPECT_TRUE(fs::exists(dir / "sim_0.png"));
  EXPECT_TRUE(fs::exists(dir / "sim_1.png"));
}

TEST_F(GltfExportTest, KeyframesAreSampledAtEveryFrame) {
  TPose rest;
  world.skeletons.restPose(figure->skeleton, rest);
  ASSERT_TRUE(figure->animation.newKeyAnimation(rest, nullptr, 12));
  // A unit quaternion: the cosine and sine of 22.5 degrees, whose squares 0.8536 and 0.1464 add up
  // to 1.
  TQuaternion turn{0.9238795f, 0.3826834f, 0, 0};
  figure->animation.applyJointEdit(world.skeletons.boneIndex(figure->skeleton, "HEAD"), turn, 5, -1,
                                   -1);
  TGltfSummary summary;
  ASSERT_EQ(exportGltf(*figure, (dir / "keys.glb").string(), &summary), nullptr);
  EXPECT_EQ(summary.frames, 12);
  // Only HEAD was turned away from the rest pose; the joints still at rest get no channel.
  EXPECT_EQ(summary.channels, 1);
  expectValid(dir / "keys.glb");
  const TReadBack r = readBack(dir / "keys.glb");
  expectSameFigure(r, summary);
  EXPECT_EQ(r.rotationKeys, 12);
}

TEST_F(GltfExportTest, AStillFigureHasNoAnimationAndAnUnwritableFolderFails) {
  TGltfSummary summary;
  ASSERT_EQ(exportGltf(*figure, (dir / "still.glb").string(), &summary), nullptr);
  EXPECT_EQ(summary.channels, 0);
  expectValid(dir / "still.glb");
  // The folder "missing" is never created, so the file cannot be opened. EXPECT_STREQ compares the
  // message's text, not its address.
  EXPECT_STREQ(exportGltf(*figure, (dir / "missing" / "x.gltf").string()), gltf_messages::kWrite);
}

}  // namespace
