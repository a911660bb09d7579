// BVH through the command line as a user walks it: a skill of the game exported as BVH,
// imported back into the game folder as a new skill, listed by the catalogue, and exported
// again with the same motion; and the glTF export command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRun.h"

// The glTF library's reader, built into the core with the export (pictures left to us).
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace fs = std::filesystem;

namespace {

// The numbers of a BVH file's motion lines.
std::vector<double> motionValues(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && line.rfind("Frame Time:", 0) != 0) {
  }
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

class BvhCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path demo = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(demo / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    out_ = testFolder("tavorin-bvh");
    // A game folder of the test's own: the import writes into it.
    game_ = out_ / "game";
    fs::copy(demo, game_, fs::copy_options::recursive);
    skeleton_ = (game_ / "GameData" / "adult-skeleton.cmx").string();
  }
  void TearDown() override { fs::remove_all(out_); }

  nlohmann::json runJson(const std::string& arguments, int expectedStatus = 0) {
    const CliRun run = runCli(arguments);
    EXPECT_EQ(run.status, expectedStatus) << arguments << "\n" << run.err;
    return run.status == 0 && !run.out.empty() ? nlohmann::json::parse(run.out) : nlohmann::json();
  }

  fs::path out_, game_;
  std::string skeleton_;
};

TEST_F(BvhCommands, ASkillGoesOutAsBvhComesBackAsAListedSkillAndOutAgainTheSame) {
  const fs::path first = out_ / "wave.bvh", second = out_ / "again.bvh";
  const fs::path skill = game_ / "GameData" / "Animation" / "Adult" / "a2o-bvhwave.cmx";
  const nlohmann::json exported =
      runJson("export bvh --skill " + (game_ / "GameData/Animation/Adult/a2o-wave.cmx").string() +
              " --skeleton " + skeleton_ + " --out " + first.string());
  ASSERT_TRUE(exported.is_object());
  EXPECT_EQ(exported["frames"], 40);
  EXPECT_EQ(exported["joints"], 29);

  const nlohmann::json imported = runJson("import bvh " + first.string() + " --skeleton " +
                                          skeleton_ + " --out " + skill.string());
  ASSERT_TRUE(imported.is_object());
  EXPECT_EQ(imported["frames"], 40);
  EXPECT_EQ(imported["mapped"]["L_ARM1"], "L_ARM1");
  EXPECT_TRUE(fs::exists(skill));
  EXPECT_TRUE(fs::exists(skill.string() + ".bcf"));
  EXPECT_TRUE(fs::exists(game_ / "GameData" / "Animation" / "Adult" / "xskill-a2o-bvhwave.cfp"));

  const nlohmann::json catalogue = runJson("catalogue --json " + game_.string());
  bool listed = false;
  for (const auto& entry : catalogue["entries"]) {
    if (entry["kind"] == "skill" &&
        entry["name"].get<std::string>().find("bvhwave") != std::string::npos) {
      listed = true;
    }
  }
  EXPECT_TRUE(listed);

  runJson("export bvh --skill " + skill.string() + " --skeleton " + skeleton_ + " --out " +
          second.string());
  const std::vector<double> a = motionValues(first), b = motionValues(second);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Angles near a half turn may come back as the same turn written the other way round.
    double d = std::fabs(a[i] - b[i]);
    d = std::fmin(d, std::fabs(360 - d));
    worst = std::fmax(worst, d);
  }
  EXPECT_LT(worst, 0.05);
}

TEST_F(BvhCommands, BrokenInputsNameTheFile) {
  const fs::path broken = out_ / "broken.bvh";
  std::ofstream(broken) << "HIERARCHY\nROOT Hips\n{\n";
  const CliRun run = runCli("import bvh " + broken.string() + " --skeleton " + skeleton_ +
                            " --out " + (out_ / "x.cmx").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(broken.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("BVH file format error"), std::string::npos) << run.err;
  EXPECT_EQ(runCli("import bvh " + broken.string() + " --skeleton " + skeleton_).status, 2);
  EXPECT_EQ(runCli("export bvh --skeleton " + skeleton_ + " --out x.bvh").status, 2);
}

// The file read back with the glTF library: what the command printed is what the file holds,
// in the binary form with the pictures inside and in the JSON form with them beside it.
TEST_F(BvhCommands, GltfExportOfTheFigureWithASkillReadsBack) {
  const std::string wave = (game_ / "GameData/Animation/Adult/a2o-wave.cmx").string();
  for (const char* name : {"sim.glb", "sim.gltf"}) {
    const fs::path file = out_ / name;
    const nlohmann::json doc =
        runJson("export gltf " + game_.string() + " " + file.string() + " --skill " + wave);
    ASSERT_TRUE(doc.is_object()) << name;
    EXPECT_EQ(doc["joints"], 29);
    EXPECT_EQ(doc["frames"], 40);
    EXPECT_EQ(doc["pictures"], 4);

    tinygltf::TinyGLTF loader;
    // The pictures are kept as they are: PNG bytes.
    loader.SetImageLoader(
        [](tinygltf::Image* image, int, std::string*, std::string*, int, int,
           const unsigned char* bytes, int size, void*) {
          image->image.assign(bytes, bytes + size);
          return size > 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
        },
        nullptr);
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = fs::path(name).extension() == ".glb";
    ASSERT_TRUE(binary ? loader.LoadBinaryFromFile(&model, &error, &warning, file.string())
                       : loader.LoadASCIIFromFile(&model, &error, &warning, file.string()))
        << name << ": " << error;
    int primitives = 0, vertices = 0, triangles = 0;
    for (const tinygltf::Mesh& mesh : model.meshes) {
      for (const tinygltf::Primitive& p : mesh.primitives) {
        ++primitives;
        vertices += static_cast<int>(model.accessors.at(p.attributes.at("POSITION")).count);
        triangles += static_cast<int>(model.accessors.at(p.indices).count / 3);
        EXPECT_TRUE(p.attributes.count("JOINTS_0") && p.attributes.count("WEIGHTS_0")) << name;
      }
    }
    EXPECT_EQ(primitives, doc["primitives"]) << name;
    EXPECT_EQ(vertices, doc["vertices"]) << name;
    EXPECT_EQ(triangles, doc["triangles"]) << name;
    ASSERT_EQ(model.skins.size(), 1u) << name;
    EXPECT_EQ(model.skins[0].joints.size(), 29u) << name;
    ASSERT_EQ(model.animations.size(), 1u) << name;
    const tinygltf::Animation& motion = model.animations[0];
    EXPECT_EQ(static_cast<int>(motion.channels.size()), doc["channels"]) << name;
    for (const tinygltf::AnimationSampler& sampler : motion.samplers) {
      EXPECT_EQ(model.accessors.at(sampler.input).count, 40u) << name;
    }
    ASSERT_EQ(model.images.size(), 4u) << name;
    for (size_t i = 0; i < model.images.size(); ++i) {
      if (binary) {
        EXPECT_GT(model.images[i].image.size(), 8u) << name;
      } else {
        // Beside the file, named after it.
        EXPECT_EQ(model.images[i].uri, "sim_" + std::to_string(i) + ".png");
        EXPECT_TRUE(fs::exists(out_ / model.images[i].uri)) << model.images[i].uri;
      }
    }
  }
  EXPECT_EQ(runCli("export gltf " + game_.string()).status, 2);
}

}  // namespace
