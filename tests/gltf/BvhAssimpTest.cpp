// BVH written from the demo's wave, read back by assimp: the same joints, frames and turns.
#include <gtest/gtest.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "animation/Animation.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "model/Skeleton.h"

namespace fs = std::filesystem;

namespace {

// Compares each joint's rotation in each frame as assimp reads it with what our own reader makes
// of the same file. Positions are not compared.
TEST(BvhAssimp, ReadsOurExportWithTheSameRotations) {
  const fs::path game = fs::path(TAVORIN_DEMO_DIR);
  if (!fs::exists(game / "GameData" / "adult-skeleton.cmx")) GTEST_SKIP() << "no demo game folder";
  TSkeletonList skeletons;
  // The loaders and converters here return nullptr on success and an error otherwise.
  ASSERT_EQ(skeletons.loadStartupSkeletons(game.string(), nullptr), nullptr);
  TAnimation wave;
  ASSERT_EQ(wave.loadSkillText((game / "GameData/Animation/Adult/a2o-wave.cmx").string(), skeletons,
                               0, false),
            nullptr);
  TBvhMotion motion;
  ASSERT_EQ(posesToBvh(animationPoses(wave), skeletons, 0, motion), nullptr);
  // The process id in the name keeps test runs at the same time from sharing a file.
  const fs::path file =
      fs::temp_directory_path() / ("tavorin-wave-" + std::to_string(::getpid()) + ".bvh");
  {
    // The block closes the stream, so the text is flushed to disk before it is read back.
    std::ofstream out(file, std::ios::binary);
    out << bvhText(motion);
  }
  // The file as written, so that both sides see the same rounded angles.
  TBvhMotion written;
  {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(readBvh({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, written),
              nullptr);
  }

  Assimp::Importer importer;
  // Flags of 0 ask for no post-processing, so the scene stays as imported. The importer owns it
  // and must outlive its use.
  const aiScene* scene = importer.ReadFile(file.string(), 0);
  // Removed before the assertions, so that a failed one leaves no file behind.
  fs::remove(file);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumAnimations, 1u);
  const aiAnimation* animation = scene->mAnimations[0];
  EXPECT_EQ(static_cast<int>(animation->mNumChannels), skeletons.boneCount(0));
  float worst = 0;
  int compared = 0;
  for (unsigned c = 0; c < animation->mNumChannels; ++c) {
    const aiNodeAnim* channel = animation->mChannels[c];
    // Joints are matched by name, so the order of assimp's channels does not matter.
    const int joint = written.jointIndex(channel->mNodeName.C_Str());
    ASSERT_GE(joint, 0) << channel->mNodeName.C_Str();
    // One key per frame is needed for f to index both sides below.
    ASSERT_EQ(static_cast<int>(channel->mNumRotationKeys), written.frames);
    for (int f = 0; f < written.frames; ++f) {
      const aiMatrix3x3 theirs = channel->mRotationKeys[f].mValue.GetMatrix();
      TMatrix4 ours;
      TVector3 place;
      written.localTransform(joint, f, ours, place);
      for (int r = 0; r < 3; ++r) {
        // assimp's matrix is indexed by row and column, ours is stored by columns in fours: row 1,
        // column 2 is m[4 * 2 + 1] = m[9].
        for (int k = 0; k < 3; ++k)
          worst = std::fmax(worst, std::fabs(theirs[r][k] - ours.m[4 * k + r]));
      }
      ++compared;
    }
  }
  // Shows that the loops covered every bone and frame, since worst would also stay 0 if nothing
  // were compared.
  EXPECT_EQ(compared, skeletons.boneCount(0) * written.frames);
  EXPECT_LT(worst, 1e-4f);
}

}  // namespace
