// The undo list of joint edits: the ring of records and words, pose change records written
// and restored by an animation, and the listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "model/Skeleton.h"
#include "undo/TavorinUndo.h"

namespace {

constexpr int kMs = TAnimation::kFrameMs;

// Two skeleton bones that mirror each other (L_ARM and R_ARM) and two that do not.
struct Rig {
  Rig() {
    TContainerSkeleton s;
    s.name = "adult";
    const char* names[] = {"ROOT", "PELVIS", "L_ARM", "R_ARM"};
    for (int i = 0; i < 4; ++i) {
      TContainerSkeleton::Bone b;
      b.name = names[i];
      b.parent = i == 0 ? "NULL" : "ROOT";
      s.bones.push_back(b);
    }
    s.boneCount = 4;
    EXPECT_EQ(skeletons.loadContainerSkeleton(s, nullptr, nullptr, TSkeletonVariant::kPlain),
              nullptr);
  }
  // A CFP animation of n frames, joints at rest.
  void cfp(TAnimation& a, int n) {
    a.kind = TAnimation::kCfp;
    ASSERT_TRUE(a.reset(n));
    a.length = n * kMs;
    for (int f = 0; f < n; ++f) skeletons.restPose(0, *a.frame(f));
  }
  // One edit as a figure makes it: a record when the edit starts a new change, then the edit.
  void edit(CTavorinUndoObject& undo, TAnimation& a, int joint, const TQuaternion& change, int time,
            int before = -1, int after = -1) {
    if (a.beginEdit(skeletons, 0, joint, time, before, after)) {
      undo.record({CTavorinUndoObject::kPoseChange, 0, &a});
    }
    a.applyJointEdit(joint, change, time, before, after);
  }
  void undoOnce(CTavorinUndoObject& undo, TAnimation& a) {
    TUndoEntry entry = undo.Pop();
    if (entry.kind != CTavorinUndoObject::kPoseChange) return;
    entry.animation = &a;
    undo.Restore(entry);
  }
  TSkeletonList skeletons;
};

const TQuaternion kTurn{0.70710678f, 0.70710678f, 0, 0};

std::string dumpText(CTavorinUndoObject& undo) {
  FILE* file = std::tmpfile();
  undo.dump(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(Undo, TheRegionOfAnEdit) {
  Rig rig;
  TAnimation a;
  rig.cfp(a, 100);
  struct Case {
    int joint, position, before, after;
    bool starts;
    int first, count, partner, words;
  };
  const Case cases[] = {
      {2, 50, 20, 20, true, 41, 19, 3, 4 + 8 * 19},   // L_ARM with R_ARM
      {2, 50, 20, 20, false, 41, 19, 3, 4 + 8 * 19},  // the same change again
      {1, 50, 20, 20, true, 41, 19, 52, 4 + 4 * 19},  // PELVIS: no partner
      {1, 50, 0, 0, true, 50, 1, 52, 8},              // no spread: the edited frame alone
      {-2, 50, 0, 0, true, 50, 1, 52, 8},             // the translation of joint 0
      {4, 50, 0, 0, false, 50, 1, 52, 8},             // no such joint: no change
      {-3, 50, 0, 0, false, 50, 1, 52, 8},
  };
  for (const Case& c : cases) {
    const bool starts = a.beginEdit(rig.skeletons, 0, c.joint, c.position, c.before, c.after);
    EXPECT_EQ(starts, c.starts) << c.joint;
    if (starts) {
      TIntStream sink;
      a.writeUndo(sink);  // recorded
    }
    EXPECT_EQ(a.changeRegion.firstFrame, c.first) << c.joint;
    EXPECT_EQ(a.changeRegion.frameCount, c.count) << c.joint;
    EXPECT_EQ(a.changeRegion.partner, c.partner) << c.joint;
    EXPECT_EQ(a.undoWords(), c.words) << c.joint;
  }
  TAnimation clip;
  clip.kind = TAnimation::kCfpClip;
  EXPECT_FALSE(clip.beginEdit(rig.skeletons, 0, 1, 0, 0, 0));
}

TEST(Undo, TwoEditsOfOneJointAndKeyMakeOneRecord) {
  Rig rig;
  CTavorinUndoObject undo(64, 10000);
  TAnimation a;
  a.kind = TAnimation::kKeyframes;
  ASSERT_TRUE(a.reset(2));
  rig.skeletons.restPose(0, *a.frame(0));
  rig.skeletons.restPose(0, *a.frame(1));
  a.frame(1)->owner[0] = 9;
  a.length = 10 * kMs;
  rig.edit(undo, a, 2, kTurn, 9);
  rig.edit(undo, a, 2, kTurn, 9);
  EXPECT_EQ(undo.size(), 1);
  EXPECT_NEAR(a.frame(1)->rotation(2).w, 0, 1e-6f);  // turned twice by 90 degrees
  rig.edit(undo, a, 2, kTurn, 0);                    // another key
  EXPECT_EQ(undo.size(), 2);
  rig.undoOnce(undo, a);
  EXPECT_FLOAT_EQ(a.frame(0)->rotation(2).w, 1);
  rig.undoOnce(undo, a);
  EXPECT_FLOAT_EQ(a.frame(1)->rotation(2).w, 1);  // as before the first of the two
  EXPECT_TRUE(undo.empty());
  rig.undoOnce(undo, a);  // nothing to undo: nothing happens
  EXPECT_FLOAT_EQ(a.frame(1)->rotation(2).w, 1);
  // After an undo the same edit starts a new record.
  rig.edit(undo, a, 2, kTurn, 9);
  EXPECT_EQ(undo.size(), 1);
}

TEST(Undo, SpreadEditsAndTranslationsComeBack) {
  Rig rig;
  CTavorinUndoObject undo(64, 10000);
  TAnimation a;
  rig.cfp(a, 100);
  rig.edit(undo, a, 3, kTurn, 50, 20, 20);  // R_ARM, with L_ARM as its partner
  rig.edit(undo, a, -1, TQuaternion{0, 0, 2, 0}, 30, 10, 10);
  EXPECT_FLOAT_EQ(a.frame(30)->translation(1).y, 2);
  EXPECT_LT(a.frame(45)->rotation(3).w, 0.99f);
  rig.undoOnce(undo, a);
  EXPECT_FLOAT_EQ(a.frame(30)->translation(1).y, 0);
  rig.undoOnce(undo, a);
  for (int f = 40; f <= 60; ++f) EXPECT_NEAR(a.frame(f)->rotation(3).w, 1, 1e-6f) << f;
}

TEST(Undo, TheRingDropsTheOldestRecords) {
  Rig rig;
  CTavorinUndoObject undo(64, 10000);
  TAnimation a;
  rig.cfp(a, 100);
  // 65 records of one frame each: the 65th drops the oldest.
  for (int i = 0; i < 65; ++i) rig.edit(undo, a, i % 2 ? 1 : -2, kTurn, i % 2 ? 50 : 60, 0, 0);
  EXPECT_EQ(undo.size(), 64);
  EXPECT_EQ(undo.positionAt(0), 1);
  // Records whose words wrap past the end of the pool: at most 8 records of 1196 words.
  CTavorinUndoObject pool(64, 10000);
  TAnimation b;
  rig.cfp(b, 1000);
  auto editPool = [&](int i) { rig.edit(pool, b, 2 + i % 2, kTurn, 50 + i % 2, 15, 15); };
  for (int i = 0; i < 4; ++i) editPool(i);
  std::vector<float> kept;
  for (int f = 0; f < 1000; ++f) kept.push_back(b.frame(f)->rotation(2).x);
  for (int i = 4; i < 12; ++i) editPool(i);
  EXPECT_LE(pool.poolUsed(), 10000);
  EXPECT_EQ(pool.size(), 8);
  while (!pool.empty()) rig.undoOnce(pool, b);
  for (int f = 0; f < 1000; ++f) EXPECT_NEAR(b.frame(f)->rotation(2).x, kept[f], 1e-6f) << f;
}

TEST(Undo, AnEditTooLargeForThePoolEmptiesTheList) {
  Rig rig;
  CTavorinUndoObject undo(64, 10000);
  TAnimation a;
  rig.cfp(a, 3001);
  rig.edit(undo, a, 1, kTurn, 10, 0, 0);
  ASSERT_EQ(undo.size(), 1);
  // 3000 frames of a joint with a partner: 4 + 8 x 3000 = 24004 words.
  ASSERT_TRUE(a.beginEdit(rig.skeletons, 0, 2, 50, 100, 100));
  EXPECT_EQ(a.undoWords(), 24004);
  undo.record({CTavorinUndoObject::kPoseChange, 0, &a});
  EXPECT_TRUE(undo.empty());
}

TEST(Undo, Listing) {
  CTavorinUndoObject undo(64, 10000);
  const std::string header =
      "\n\n*********************** Undo structure ***************************\n\n";
  EXPECT_EQ(dumpText(undo), header + "Undo structure empty\n\n");
  Rig rig;
  TAnimation a;
  a.setStaticPose(TPose(), nullptr);
  rig.skeletons.restPose(0, *a.frame(0));
  undo.record({5, 77, nullptr});
  rig.edit(undo, a, 1, kTurn, 0);
  // Each word as an integer, in hexadecimal and as a real, under the record's head.
  const std::string indent(31, ' ');
  EXPECT_EQ(dumpText(undo), header +
                                "  0            Undo    77    -1\n\n"
                                "  1     Change Pose     0     8"
                                "             0 | 00000000 |  0.0000000\n" +
                                indent + "             1 | 00000001 |  0.0000001\n" + indent +
                                "            11 | 0000000b |  0.0000011\n" + indent +
                                "            62 | 0000003e |  0.0000062\n" + indent +
                                "      10000000 | 00989680 |  1.0000000\n" + indent +
                                "             0 | 00000000 |  0.0000000\n" + indent +
                                "             0 | 00000000 |  0.0000000\n" + indent +
                                "             0 | 00000000 |  0.0000000\n" +
                                "\n\n\n*********************** End of Undo structure "
                                "***************************\n\n");
  EXPECT_STREQ(CTavorinUndoObject::kindName(30), "      Undefined");
}

}  // namespace
