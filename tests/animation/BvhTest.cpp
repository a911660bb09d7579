// BVH motion: reading (channel orders, bounds, broken files), import onto the demo adult
// skeleton with known angles, root motion and resampling, and export then import.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "animation/Animation.h"
#include "animation/Bvh.h"
#include "animation/BvhRetarget.h"
#include "model/Skeleton.h"

namespace fs = std::filesystem;

namespace {

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TVector3 apply(const TMatrix4& m, const TVector3& v) {
  TVector3 out;
  TMatrix4 r = m;
  r.m[12] = r.m[13] = r.m[14] = 0;
  r.transformPoint(v, out);
  return out;
}

float angleBetween(TVector3 a, TVector3 b) {
  const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / 3.14159265f;
}

// A small figure in T-pose, in centimetres, with the common scheme's names. Frame 0 is the
// rest pose; frame 1 lowers the left arm 30 degrees (about Z), bends the left forearm 40
// degrees forwards (about Y) and moves the hips 50 cm along X; frame 2 is frame 1 again.
std::string tPose(const std::string& prefix = "",
                  const char* order = "Zrotation Xrotation Yrotation") {
  const std::string p = prefix;
  std::string bvh =
      "HIERARCHY\nROOT " + p +
      "Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition " + std::string(order) +
      "\n" + " JOINT " + p + "Spine\n {\n  OFFSET 0 10 0\n  CHANNELS 3 " + order + "\n" +
      "  JOINT " + p + "Neck\n  {\n   OFFSET 0 40 0\n   CHANNELS 3 " + order + "\n" + "   JOINT " +
      p + "Head\n   {\n    OFFSET 0 10 0\n    CHANNELS 3 " + order + "\n" +
      "    End Site\n    {\n     OFFSET 0 20 0\n    }\n   }\n  }\n" + "  JOINT " + p +
      "LeftArm\n  {\n   OFFSET 18 35 0\n   CHANNELS 3 " + order + "\n" + "   JOINT " + p +
      "LeftForeArm\n   {\n    OFFSET 28 0 0\n    CHANNELS 3 " + order + "\n" + "    JOINT " + p +
      "LeftHand\n    {\n     OFFSET 25 0 0\n     CHANNELS 3 " + order +
      "\n     End Site\n     {\n      OFFSET 10 0 0\n     }\n    }\n   }\n  }\n }\n" + " JOINT " +
      p + "LeftUpLeg\n {\n  OFFSET 9 -5 0\n  CHANNELS 3 " + order + "\n" + "  JOINT " + p +
      "LeftLeg\n  {\n   OFFSET 0 -42 0\n   CHANNELS 3 " + order + "\n" + "   JOINT " + p +
      "LeftFoot\n   {\n    OFFSET 0 -40 0\n    CHANNELS 3 " + order +
      "\n    End Site\n    {\n     OFFSET 0 0 12\n    }\n   }\n  }\n }\n}\n";
  // Channels: Hips 6, Spine 3, Neck 3, Head 3, LeftArm 3, LeftForeArm 3, LeftHand 3,
  // LeftUpLeg 3, LeftLeg 3, LeftFoot 3 = 33 values a frame.
  auto frame = [](float hipsX, float armZ, float foreY) {
    std::string line = std::to_string(hipsX) + " 92 0 0 0 0";  // hips place and turn
    line += " 0 0 0 0 0 0 0 0 0";                              // spine, neck, head
    line += " " + std::to_string(armZ) + " 0 0";               // left arm (Z first)
    line += " 0 0 " + std::to_string(foreY);                   // left forearm (Y last)
    line += " 0 0 0 0 0 0 0 0 0 0 0 0\n";                      // hand, legs
    return line;
  };
  bvh += "MOTION\nFrames: 3\nFrame Time: 0.0333333\n";
  bvh += frame(0, 0, 0) + frame(50, -30, 40) + frame(50, -30, 40);
  return bvh;
}

TEST(BvhReader, ReadsJointsChannelsAndFrames) {
  TBvhMotion motion;
  ASSERT_EQ(readBvh(bytesOf(tPose()), motion), nullptr);
  ASSERT_EQ(motion.joints.size(), 10u);
  EXPECT_EQ(motion.channelCount, 33);
  EXPECT_EQ(motion.frames, 3);
  EXPECT_EQ(motion.joints[4].name, "LeftArm");
  EXPECT_EQ(motion.joints[4].parent, 1);
  EXPECT_EQ(motion.joints[4].firstChannel, 15);
  EXPECT_TRUE(motion.joints[3].hasEnd);
  EXPECT_FLOAT_EQ(motion.frame(1)[0], 50);
  // CRLF line ends read the same.
  std::string crlf;
  for (char c : tPose()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TBvhMotion again;
  ASSERT_EQ(readBvh(bytesOf(crlf), again), nullptr);
  EXPECT_EQ(again.values, motion.values);
}

TEST(BvhReader, TurnsInTheOrderTheChannelsAreListed) {
  // One joint, one frame: 90 degrees about each listed axis.
  const struct {
    const char* order;
    TVector3 xAxisGoesTo;  // where (1, 0, 0) ends up
  } cases[] = {
      // Rz Rx Ry: Ry takes x to -z, Rx takes -z to y, Rz takes y to -x.
      {"Zrotation Xrotation Yrotation", {-1, 0, 0}},
      // Rx Ry Rz: Rz takes x to y, Ry leaves y, Rx takes y to z.
      {"Xrotation Yrotation Zrotation", {0, 0, 1}},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 3 ") +
                             c.order + "\nEnd Site\n{\nOFFSET 1 0 0\n}\n}\nMOTION\nFrames: 1\n" +
                             "Frame Time: 0.1\n90 90 90\n";
    TBvhMotion motion;
    ASSERT_EQ(readBvh(bytesOf(text), motion), nullptr) << c.order;
    TMatrix4 r;
    TVector3 t;
    motion.localTransform(0, 0, r, t);
    const TVector3 x = apply(r, {1, 0, 0});
    EXPECT_NEAR(x.x, c.xAxisGoesTo.x, 1e-5) << c.order;
    EXPECT_NEAR(x.y, c.xAxisGoesTo.y, 1e-5) << c.order;
    EXPECT_NEAR(x.z, c.xAxisGoesTo.z, 1e-5) << c.order;
  }
  // Z X Y angles back from a matrix.
  TMatrix4 r = bvhAxisTurn(1, 25);
  r.applyAfter(bvhAxisTurn(0, -40));
  r.applyAfter(bvhAxisTurn(2, 70));
  const TVector3 a = bvhZxyAngles(r);
  EXPECT_NEAR(a.x, 70, 1e-3);
  EXPECT_NEAR(a.y, -40, 1e-3);
  EXPECT_NEAR(a.z, 25, 1e-3);
}

TEST(BvhReader, RefusesBrokenFilesAndCountsPastTheBytes) {
  const std::string good = tPose();
  const std::string joint = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n}\nMOTION\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no hierarchy", "MOTION\nFrames: 0\nFrame Time: 0.1\n"},
      {"cut in the hierarchy", good.substr(0, 200)},
      {"cut in the motion", good.substr(0, good.size() - 10)},
      {"seven channels", "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 7 Xrotation\n}\n"},
      {"unknown channel", "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\nCHANNELS 1 Wrotation\n}\n"},
      {"frames past the bytes", joint + "Frames: 2000000000\nFrame Time: 0.1\n1\n"},
      {"negative frames", joint + "Frames: -1\nFrame Time: 0.1\n"},
      {"zero frame time", joint + "Frames: 1\nFrame Time: 0\n1\n"},
      {"not a number", joint + "Frames: 1\nFrame Time: 0.1\nx\n"},
      {"infinite", joint + "Frames: 1\nFrame Time: 0.1\ninf\n"},
      {"trailing words", joint + "Frames: 1\nFrame Time: 0.1\n1 2\n"},
  };
  for (const auto& c : cases) {
    TBvhMotion motion;
    EXPECT_STREQ(readBvh(bytesOf(c.text), motion), bvh_messages::kFormat) << c.what;
    EXPECT_TRUE(motion.joints.empty()) << c.what;
  }
  // Nesting deeper than the bound.
  std::string deep = "HIERARCHY\nROOT A\n{\nOFFSET 0 0 0\n";
  for (int i = 0; i < 300; ++i) deep += "JOINT J" + std::to_string(i) + "\n{\nOFFSET 0 1 0\n";
  TBvhMotion motion;
  EXPECT_NE(readBvh(bytesOf(deep), motion), nullptr);
}

class BvhImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path game = fs::path(TAVORIN_DEMO_DIR);
    if (!fs::exists(game / "GameData" / "adult-skeleton.cmx"))
      GTEST_SKIP() << "no demo game folder";
    ASSERT_EQ(skeletons.loadStartupSkeletons(game.string(), nullptr), nullptr);
    gameFolder = game.string();
  }
  int bone(const char* name) { return skeletons.boneIndex(0, name); }
  TBoneMatrixSet matrices(const TPose& pose) {
    TBoneMatrixSet set;
    skeletons.allBoneTransforms(set, 0, pose, false);
    return set;
  }
  static TVector3 placeOf(const TBoneMatrixSet& set, int b) {
    return {set.bones[b].m[12], set.bones[b].m[13], set.bones[b].m[14]};
  }
  TVector3 direction(const TBoneMatrixSet& set, const char* from, const char* to) {
    const TVector3 a = placeOf(set, bone(from)), b = placeOf(set, bone(to));
    return {b.x - a.x, b.y - a.y, b.z - a.z};
  }

  TSkeletonList skeletons;
  std::string gameFolder;
};

// The mapped joints take the known turns: the arm's and forearm's directions turn as the BVH
// joints' do, away from the BVH's rest pose, whatever the skeleton's own rest pose.
TEST_F(BvhImportTest, KnownAnglesArriveOnTheMappedJoints) {
  for (const std::string prefix : {"", "mixamorig:"}) {
    SCOPED_TRACE(prefix);
    TBvhMotion motion;
    ASSERT_EQ(readBvh(bytesOf(tPose(prefix)), motion), nullptr);
    TAnimation animation;
    TBvhImportReport report;
    ASSERT_EQ(bvhToAnimation(motion, nullptr, skeletons, 0, animation, &report), nullptr);
    EXPECT_EQ(report.mapped.size(), 10u);
    EXPECT_EQ(animation.kind, TAnimation::kCfp);
    EXPECT_EQ(animation.frameCount, 3);
    const TBoneMatrixSet rest = matrices(*animation.frame(0));
    const TBoneMatrixSet posed = matrices(*animation.frame(1));
    // Frame 0 is the BVH's T-pose: the left arm points along +X.
    const TVector3 arm0 = direction(rest, "L_ARM1", "L_ARM2");
    EXPECT_LT(angleBetween(arm0, {1, 0, 0}), 0.1f);
    EXPECT_LT(angleBetween(direction(rest, "L_ARM2", "L_HAND"), {1, 0, 0}), 0.1f);
    // Lowered 30 degrees about Z: towards -Y.
    const float c = std::cos(30 * 3.14159265f / 180), s = std::sin(30 * 3.14159265f / 180);
    EXPECT_LT(angleBetween(direction(posed, "L_ARM1", "L_ARM2"), {c, -s, 0}), 0.1f);
    // The forearm turns 40 degrees more, about the arm's own Y axis.
    const TVector3 fore = direction(posed, "L_ARM2", "L_HAND");
    EXPECT_NEAR(angleBetween(direction(posed, "L_ARM1", "L_ARM2"), fore), 40, 0.1f);
    EXPECT_LT(fore.z, 0) << "a turn about +Y takes +X towards -Z";
    // Unmapped joints keep their rest turns.
    const int finger = bone("L_FINGER0");
    TPose skeletonRest;
    skeletons.restPose(0, skeletonRest);
    const TQuaternion a = animation.frame(1)->rotation(finger), b = skeletonRest.rotation(finger);
    EXPECT_NEAR(std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z), 1, 1e-6);
    // The root motion: 50 cm along X, scaled to the skeleton's height.
    const float moved = placeOf(posed, bone("PELVIS")).x - placeOf(rest, bone("PELVIS")).x;
    EXPECT_NEAR(moved, 50 * report.scale, 1e-4);
    EXPECT_GT(report.scale, 0.005f);
    EXPECT_LT(report.scale, 0.05f);
  }
}

TEST_F(BvhImportTest, ResamplesToThirtyFramesASecond) {
  // 61 frames at 60 a second: one second, 31 frames; the hips move 1 cm a frame.
  std::string text =
      "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition "
      "Zposition Zrotation Xrotation Yrotation\nEnd Site\n{\nOFFSET 0 10 0\n}\n}\n"
      "MOTION\nFrames: 61\nFrame Time: 0.0166667\n";
  for (int f = 0; f <= 60; ++f) text += std::to_string(f) + " 90 0 0 0 " + std::to_string(f) + "\n";
  TBvhMotion motion;
  ASSERT_EQ(readBvh(bytesOf(text), motion), nullptr);
  TAnimation animation;
  TBvhImportReport report;
  ASSERT_EQ(bvhToAnimation(motion, nullptr, skeletons, 0, animation, &report), nullptr);
  ASSERT_EQ(animation.frameCount, 31);
  EXPECT_EQ(animation.length, 31 * TAnimation::kFrameMs);
  // Frame 10 of ours is frame 20 of the file.
  const TVector3 p0 = placeOf(matrices(*animation.frame(0)), bone("PELVIS"));
  const TVector3 p10 = placeOf(matrices(*animation.frame(10)), bone("PELVIS"));
  EXPECT_NEAR((p10.x - p0.x) / report.scale, 20, 0.05);
}

TEST_F(BvhImportTest, AMapFileNamesTheJointsAndNothingMappedIsRefused) {
  const fs::path mapFile =
      fs::temp_directory_path() / ("tavorin-bvh-map-" + std::to_string(::getpid()));
  {
    FILE* f = std::fopen(mapFile.string().c_str(), "w");
    std::fputs("# joint map\r\nA L_ARM1\r\n\r\nB L_ARM2\r\n", f);
    std::fclose(f);
  }
  TBvhJointMap map;
  ASSERT_EQ(readBvhJointMap(mapFile.string(), map), nullptr);
  ASSERT_EQ(map.names.size(), 2u);
  EXPECT_EQ(bvhMappedBone("A", &map, skeletons, 0), bone("L_ARM1"));
  EXPECT_EQ(bvhMappedBone("LeftForeArm", nullptr, skeletons, 0), bone("L_ARM2"));
  EXPECT_EQ(bvhMappedBone("mixamorig:RightUpLeg", nullptr, skeletons, 0), bone("R_LEG"));
  EXPECT_EQ(bvhMappedBone("L_FOOT", nullptr, skeletons, 0), bone("L_FOOT"));
  EXPECT_EQ(bvhMappedBone("Tail", nullptr, skeletons, 0), -1);
  {
    FILE* f = std::fopen(mapFile.string().c_str(), "w");
    std::fputs("A L_ARM1 extra\n", f);
    std::fclose(f);
  }
  EXPECT_STREQ(readBvhJointMap(mapFile.string(), map), bvh_messages::kMapFormat);
  fs::remove(mapFile);

  const std::string text =
      "HIERARCHY\nROOT Tail\n{\nOFFSET 0 0 0\nCHANNELS 1 Xrotation\n}\n"
      "MOTION\nFrames: 1\nFrame Time: 0.1\n5\n";
  TBvhMotion motion;
  ASSERT_EQ(readBvh(bytesOf(text), motion), nullptr);
  TAnimation animation;
  EXPECT_STREQ(bvhToAnimation(motion, nullptr, skeletons, 0, animation), bvh_messages::kNoJoints);
}

// The demo's wave out as BVH and back: every joint where it was in every frame.
TEST_F(BvhImportTest, ExportThenImportGivesTheMotionBack) {
  TAnimation wave;
  ASSERT_EQ(wave.loadSkillText(gameFolder + "/GameData/Animation/Adult/a2o-wave.cmx", skeletons, 0,
                               false),
            nullptr);
  // A walk of the pelvis too, so that root motion goes through.
  for (int f = 0; f < wave.frameCount; ++f) {
    TVector3 t = wave.frame(f)->translation(1);
    t.x += 0.01f * f;
    t.y -= 0.002f * f;
    wave.frame(f)->setTranslation(1, t);
  }
  const std::vector<TPose> poses = animationPoses(wave);
  ASSERT_EQ(static_cast<int>(poses.size()), wave.frameCount);
  TBvhMotion motion;
  ASSERT_EQ(posesToBvh(poses, skeletons, 0, motion), nullptr);
  EXPECT_EQ(static_cast<int>(motion.joints.size()), skeletons.boneCount(0));
  TBvhMotion read;
  ASSERT_EQ(readBvh(bytesOf(bvhText(motion)), read), nullptr);
  TAnimation back;
  TBvhImportReport report;
  ASSERT_EQ(bvhToAnimation(read, nullptr, skeletons, 0, back, &report), nullptr);
  EXPECT_NEAR(report.scale, 1, 1e-4);
  ASSERT_EQ(back.frameCount, wave.frameCount);
  float worst = 0;
  for (int f = 0; f < wave.frameCount; ++f) {
    const TBoneMatrixSet a = matrices(*wave.frame(f)), b = matrices(*back.frame(f));
    for (int j = 0; j < skeletons.boneCount(0); ++j) {
      for (int k = 0; k < 16; ++k)
        worst = std::fmax(worst, std::fabs(a.bones[j].m[k] - b.bones[j].m[k]));
    }
  }
  EXPECT_LT(worst, 1e-3f);
}

}  // namespace
