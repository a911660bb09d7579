/*
 * Exercises animation frames from storage to disk: the frame store and the packed channel set,
 * then resetting, trimming, saving and loading whole animations. The fixture builds a five-bone
 * skeleton and fills animations with poses whose numbers give away their frame and bone, so a
 * misplaced frame shows. One save writes a text container, a binary container and a CFP file, and
 * the tests read these back through the loaders or a small parser of their own. Two tests halt a
 * save partway and check that the old or new files are whole. The last test loads the skills of
 * the demo game folder and is skipped when that folder is absent.
 */
#include "animation/Animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Builders.h"
#include "KilledSave.h"
#include "animation/BcfReader.h"
#include "animation/ContainerSkeleton.h"
#include "animation/SkillHeader.h"
#include "assets/FarArchive.h"
#include "model/ByteCursor.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

using namespace testing_builders;

TEST(FrameStore, BlocksGrowShrinkAndAreReused) {
  TFrameStore store;
  EXPECT_EQ(store.frameCount(), 0);
  EXPECT_EQ(store.frame(0), nullptr);
  ASSERT_TRUE(store.addFrames(70));
  EXPECT_EQ(store.frameCount(), 70);
  // The owner field serves as a label here, so a lookup that lands in the wrong place returns the
  // wrong number.
  for (int f = 0; f < 70; ++f) store.frame(f)->owner[0] = f;
  // Looked up out of order, through the cache and from the first block.
  for (int f : {69, 3, 40, 41, 0, 33}) EXPECT_EQ(store.frame(f)->owner[0], f);
  EXPECT_EQ(store.frame(70), nullptr);
  EXPECT_EQ(store.frame(-1), nullptr);
  // Frames go from the end: 70 - 38 leaves 32, so 31 is the last valid index and 32 gives null.
  store.dropFrames(38);
  EXPECT_EQ(store.frameCount(), 32);
  EXPECT_EQ(store.frame(31)->owner[0], 31);
  EXPECT_EQ(store.frame(32), nullptr);
  ASSERT_TRUE(store.addFrames(1));
  EXPECT_EQ(store.frameCount(), 33);
  // Dropping more frames than the 33 held empties the store and is no error.
  store.dropFrames(100);
  EXPECT_EQ(store.frameCount(), 0);
  // A released block comes back from the shared free list with its poses as they were.
  TFrameStore other;
  ASSERT_TRUE(other.addFrames(1));
  other.frame(0)->owner[0] = 1234;
  other.clear();
  TFrameStore third;
  // addFrames does not clear the poses it hands out. Code that adds frames must therefore write
  // every field it later reads.
  ASSERT_TRUE(third.addFrames(1));
  EXPECT_EQ(third.frame(0)->owner[0], 1234);
}

TEST(ChannelSet, NewSetsAndThePackedForm) {
  TChannelSet set;
  EXPECT_EQ(set.translatedCount, 0);
  EXPECT_EQ(set.rotatedCount, 0);
  // Unused slots hold 255, which cannot be confused with a joint index below 64.
  EXPECT_EQ(set.translated[63], 255);
  EXPECT_EQ(set.firstFrame, -1);
  EXPECT_EQ(set.frameCount, -1);
  // A list has 64 slots. The adds of 64 to 69 are dropped without an error, and the entries
  // already there stay.
  for (int j = 0; j < 70; ++j) set.addRotated(static_cast<uint8_t>(j));
  EXPECT_EQ(set.rotatedCount, 64);
  EXPECT_EQ(set.rotated[63], 63);
  set.addTranslated(0);
  set.addTranslated(1);
  set.firstFrame = 5;
  set.frameCount = 12;

  std::vector<uint8_t> packed;
  set.pack(packed);
  // Two 4-byte integers, two count bytes, then only the used entries: 2 translated and 64 rotated,
  // 76 bytes in all. The counts therefore sit at offsets 8 and 9.
  ASSERT_EQ(packed.size(), 4u + 4 + 1 + 1 + 2 + 64);
  EXPECT_EQ(packed[0], 5);
  EXPECT_EQ(packed[8], 2);
  EXPECT_EQ(packed[9], 64);
  TByteCursor in(packed.data(), packed.size());
  TChannelSet back;
  ASSERT_TRUE(back.unpack(in));
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(back.frameCount, 12);
  EXPECT_EQ(back.translated[1], 1);
  EXPECT_EQ(back.rotated[40], 40);
  // No shorter prefix may pass as a complete set. The set was filled by the successful unpack
  // above, so a rotated count of 0 shows that a failed unpack empties it and does not leave old
  // joints behind.
  for (size_t n = 0; n < packed.size(); ++n) {
    TByteCursor prefix(packed.data(), n);
    EXPECT_FALSE(back.unpack(prefix)) << n;
    EXPECT_EQ(back.rotatedCount, 0);
  }
  // One more than the 64 slots of a list, so the count must be refused before it is used to fill
  // the array.
  packed[9] = 65;
  TByteCursor tooMany(packed.data(), packed.size());
  EXPECT_FALSE(back.unpack(tooMany));
}

// Gives each test a fresh skeleton list with one five-bone skeleton. The fill method makes the
// animations that the tests trim, save and compare.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { skeleton = addSkeleton(skeletons, "adult", boneNames(5)); }

  // A CFP animation of n frames whose frame f has owner[0] = f and distinct values.
  void fill(TAnimation& a, int n) {
    // The kind comes before reset, because reset reads it to choose between emptying the store and
    // appending to it.
    a.kind = TAnimation::kCfp;
    a.reset(n);
    for (int f = 0; f < n; ++f) {
      TPose& p = *a.frame(f);
      // The rest pose supplies what is not set below, such as translation 1. Without it, a reused
      // frame block could show through with old values.
      skeletons.restPose(skeleton, p);
      p.owner[0] = f;
      p.setTranslation(0, TVector3{0.01f * static_cast<float>(f), 1.5f, -2.0f});
      for (int b = 0; b < 5; ++b) {
        // The x part tells bones apart and the y part frames: bone 3 of frame 7 gets x = 0.3 and y
        // = 0.007.
        p.setRotation(b, TQuaternion{0.5f, 0.1f * static_cast<float>(b),
                                     0.001f * static_cast<float>(f), 0.25f});
      }
    }
    // Set after reset, which puts the length back to 0. Each frame counts as 33, so 10 frames give
    // 330.
    a.length = n * 33;
  }

  TSkeletonList skeletons;
  int skeleton = -1;
};

TEST_F(AnimationTest, ResetEmptiesOrAppendsByKind) {
  TAnimation a;
  fill(a, 4);
  a.name = "x";
  a.cfpPath = "y";
  a.setTrimLimits(0, 33);
  a.unchanged = false;
  // A CFP animation is emptied first: the 4 old frames go, 2 new ones start at index 0, and the
  // name, path, trim limits and length are cleared along with them.
  a.reset(2);
  EXPECT_EQ(a.frameCount, 2);
  EXPECT_EQ(a.ownFrames.frameCount(), 2);
  EXPECT_EQ(a.firstFrame, 0);
  EXPECT_TRUE(a.unchanged);
  EXPECT_FALSE(a.hasTrimLimits());
  EXPECT_FALSE(a.hasCfpPath());
  EXPECT_TRUE(a.name.empty());
  EXPECT_EQ(a.length, 0);

  a.kind = TAnimation::kKeyframeClip;
  // A keyframe clip appends instead. The 2 frames already stored stay, the clip's own range starts
  // at 2, and the store grows to 5.
  a.reset(3);
  EXPECT_EQ(a.ownFrames.frameCount(), 5);
  EXPECT_EQ(a.firstFrame, 2);
  EXPECT_EQ(a.frameCount, 3);
  // Zero appends nothing and keeps the stored frames, while -1 releases them all. The two are not
  // interchangeable.
  a.reset(0);
  EXPECT_EQ(a.ownFrames.frameCount(), 5);
  a.reset(-1);
  EXPECT_EQ(a.ownFrames.frameCount(), 0);
}

TEST_F(AnimationTest, TrimKeepsTheFramesBetweenTheLimits) {
  // Limits are times at 33 a frame, and both end frames are kept. So 33 to 99 keeps frames 1 to 3,
  // while 99 to 33 runs from 3 through 9 and on to 0 and 1. Limits outside the animation are
  // clamped: -50 becomes frame 0 and 5000 becomes frame 9.
  struct Case {
    int start, end;
    std::vector<int> kept;
  } cases[] = {
      {99, 33, {3, 4, 5, 6, 7, 8, 9, 0, 1}},  // wraps past the end
      {33, 99, {1, 2, 3}},
      {0, 0, {0}},
      {-50, 5000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {5000, 66, {9, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    TAnimation a;
    fill(a, 10);
    // Given values here so that the checks below can see trim clear them. Without a remembered
    // path, a plain save cannot write the shortened animation over the full CFP file.
    a.name = "a.cmx";
    a.cfpPath = "x.cfp";
    a.setTrimLimits(c.start, c.end);
    ASSERT_EQ(a.trim(), nullptr);
    ASSERT_EQ(a.frameCount, static_cast<int>(c.kept.size())) << c.start << " " << c.end;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(a.frame(static_cast<int>(i))->owner[0], c.kept[i]) << c.start << " " << i;
      // The owner label alone could be right while the pose data came from another frame, so a
      // rotation is compared as well.
      EXPECT_FLOAT_EQ(a.frame(static_cast<int>(i))->rotation(3).y, 0.001f * c.kept[i]);
    }
    // The length follows the new frame count: the first case keeps 9 frames and gets 297.
    EXPECT_EQ(a.length, 33 * static_cast<int>(c.kept.size()));
    EXPECT_FALSE(a.unchanged);
    EXPECT_FALSE(a.hasTrimLimits());
    EXPECT_FALSE(a.hasCfpPath());
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.kind, TAnimation::kCfp);
  }
}

TEST_F(AnimationTest, TrimRefusals) {
  TAnimation a;
  // A new animation has no limits either, so this message shows that the kind and frames are
  // checked before the limits.
  EXPECT_STREQ(a.trim(), "Can only trim CFP animations");
  fill(a, 3);
  EXPECT_STREQ(a.trim(), "No trim limits set");
  a.setTrimLimits(0, 33);
  a.kind = TAnimation::kCfpClip;
  EXPECT_STREQ(a.trim(), "Can only trim CFP animations");
  a.kind = TAnimation::kCfp;
  a.reset(0);
  // The reset cleared the limits. Setting them again leaves the lack of frames as the only ground
  // for the refusal.
  a.setTrimLimits(0, 33);
  EXPECT_STREQ(a.trim(), "Can only trim CFP animations");
}

// The durations of a binary container as the game reads them: the skill's duration and
// distance, then each motion's duration, all little-endian float32. Read with nothing of ours.
struct ContainerTimes {
  float duration = 0, distance = 0;
  std::vector<float> motionDurations;
};
// Accepts only a container of no skeletons, no suits and exactly one skill. It returns false when
// the bytes run out or some are left over, and the times may then be partly filled, so callers
// must check the result first.
bool readContainerTimes(const std::vector<uint8_t>& b, ContainerTimes& times) {
  size_t at = 0;
  auto u32 = [&](uint32_t& v) {
    // The subtraction cannot wrap below zero, since the position only advances after a check that
    // enough bytes remain.
    if (b.size() - at < 4) return false;
    v = static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
        (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    at += 4;
    return true;
  };
  auto f32 = [&](float& f) {
    uint32_t v = 0;
    if (!u32(v)) return false;
    // Copies the bit pattern into the float. A cast of the value would convert the integer to a
    // number instead.
    std::memcpy(&f, &v, 4);
    return true;
  };
  auto str = [&] {
    if (at >= b.size()) return false;
    const size_t n = b[at++];  // names here are shorter than 255
    if (n == 255 || b.size() - at < n) return false;
    at += n;
    return true;
  };
  uint32_t skeletons = 1, suits = 1, skills = 0, moving = 0, t = 0, r = 0, motions = 0;
  // The reads come first in the chain, so the counts are judged only after all three were read.
  // The starting values of 1 also keep an unread count from passing as zero.
  if (!u32(skeletons) || !u32(suits) || !u32(skills) || skeletons || suits || skills != 1) {
    return false;
  }
  if (!str() || !str() || !f32(times.duration) || !f32(times.distance) || !u32(moving) || !u32(t) ||
      !u32(r) || !u32(motions)) {
    return false;
  }
  for (uint32_t m = 0; m < motions; ++m) {
    uint32_t frames = 0, skip = 0;
    float duration = 0;
    if (!str() || !u32(frames) || !f32(duration)) return false;
    // Six 4-byte words follow the duration of each motion. They are not judged, but must be
    // stepped over to reach the next bone name.
    for (int k = 0; k < 6; ++k) {
      if (!u32(skip)) return false;
    }
    times.motionDurations.push_back(duration);
  }
  // Ending exactly at the last byte shows that the layout was followed correctly throughout.
  return at == b.size();
}

TEST_F(AnimationTest, SaveDurations) {
  // The saved duration spans the steps between frames at 30 a second, cut to a whole number. For
  // 116 frames, 115 * 1000 / 30 = 3833.3 gives 3833, not the 3828 that the length of 116 * 33
  // would give. One frame has no step, so its duration is 0.
  struct Case {
    int frames;
    int duration;
  } cases[] = {{116, 3833}, {161, 5333}, {30, 966}, {100, 3300}, {2, 33}, {1, 0}, {40, 1300}};
  TempDir dir;
  for (const Case& c : cases) {
    TAnimation a;
    fill(a, c.frames);
    const std::string path = dir.file("d" + std::to_string(c.frames) + ".cmx");
    ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
    std::vector<uint8_t> text;
    ASSERT_TRUE(platform::readFile(path, text));
    const std::string s(text.begin(), text.end());
    const std::string name = "d" + std::to_string(c.frames);
    const std::string head = "// Generated by Tavorin, V8.0\nversion 300\n0\n0\n1\n" + name +
                             "\nxskill-" + name + "\n" + std::to_string(c.duration) + "\n";
    EXPECT_EQ(s.substr(0, head.size()), head) << c.frames;
    // The binary container holds the same durations as floats (and a distance of 0.0).
    std::vector<uint8_t> binary;
    ASSERT_TRUE(platform::readFile(path + ".bcf", binary));
    ContainerTimes times;
    ASSERT_TRUE(readContainerTimes(binary, times)) << c.frames;
    // Exact comparison is sound here, because a float holds whole numbers of this size without
    // rounding.
    EXPECT_EQ(times.duration, static_cast<float>(c.duration)) << c.frames;
    EXPECT_EQ(times.distance, 0.0f) << c.frames;
    ASSERT_EQ(times.motionDurations.size(), 5u);
    for (float d : times.motionDurations) EXPECT_EQ(d, static_cast<float>(c.duration)) << c.frames;
  }
}

TEST_F(AnimationTest, SavedSkillsReadBackThroughBothContainers) {
  TempDir dir;
  TAnimation a;
  fill(a, 12);
  // Reset leaves this flag true, so it is lowered first. Otherwise the check after the save would
  // prove nothing.
  a.unchanged = false;
  const std::string path = dir.file("my-wave.cmx");
  ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
  EXPECT_TRUE(a.unchanged);
  // The CFP file goes beside the container, named after the skill with a prefix, and its path is
  // remembered for later saves.
  EXPECT_EQ(a.cfpPath, dir.file("xskill-my-wave.cfp"));
  ASSERT_TRUE(std::filesystem::exists(path + ".bcf"));

  TSkillHeader text, binary;
  ASSERT_EQ(readSkillHeaderText(path, skeletons, skeleton, text), nullptr);
  ASSERT_EQ(readSkillHeaderBinary(path + ".bcf", 0, skeletons, skeleton, binary), nullptr);
  // The two containers describe the same skill, so both readers must give the same header, down to
  // the order of the joints.
  for (const TSkillHeader* h : {&text, &binary}) {
    EXPECT_EQ(h->skillName, "my-wave");
    EXPECT_EQ(h->animationName, "xskill-my-wave");
    EXPECT_EQ(h->cfpPath, a.cfpPath);
    EXPECT_EQ(h->frames, 12);
    EXPECT_EQ(h->translated, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(h->rotated, (std::vector<uint8_t>{0, 1, 2, 3, 4}));
  }

  TAnimation fromText, fromBinary;
  ASSERT_EQ(fromText.loadSkillText(path, skeletons, skeleton, false), nullptr);
  ASSERT_EQ(fromBinary.loadSkillBinary(path + ".bcf", 0, skeletons, skeleton, false), nullptr);
  for (TAnimation* b : {&fromText, &fromBinary}) {
    EXPECT_EQ(b->kind, TAnimation::kCfp);
    EXPECT_EQ(b->length, 12 * 33);
    // Unlike a save, a load does not remember the CFP path. A later save without a path therefore
    // cannot overwrite the loaded file.
    EXPECT_FALSE(b->hasCfpPath());
    ASSERT_EQ(b->frameCount, 12);
    for (int f = 0; f < 12; ++f) {
      // Compared without a tolerance: for these values, writing and reading the CFP file must
      // return the very same floats.
      EXPECT_EQ(b->frame(f)->translation(0).x, a.frame(f)->translation(0).x) << f;
      EXPECT_EQ(b->frame(f)->translation(1).x, a.frame(f)->translation(1).x) << f;
      for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(b->frame(f)->rotation(j).z, a.frame(f)->rotation(j).z) << f << " " << j;
        EXPECT_EQ(b->frame(f)->rotation(j).y, a.frame(f)->rotation(j).y) << f << " " << j;
      }
    }
  }

  // Save writes the CFP file again, to the remembered path only.
  TAnimation none;
  EXPECT_STREQ(none.saveCfp(skeletons, skeleton), "Failed to write");
  EXPECT_EQ(a.saveCfp(skeletons, skeleton), nullptr);
  // Missing folders are not created on the way; the save fails instead.
  EXPECT_STREQ(a.saveCfp(skeletons, skeleton, dir.file("no/such/folder/x.cmx")), "Failed to write");
}

TEST_F(AnimationTest, FailedSaveKeepsTheOldContainer) {
  TempDir dir;
  const std::string path = dir.file("keep.cmx");
  dir.write("keep.cmx", std::string("old"));
  // A directory under the binary container's name blocks that file while the text container could
  // still be written. The old text must survive, or the two containers would disagree.
  std::filesystem::create_directory(path + ".bcf");  // the binary container cannot be made
  TAnimation a;
  fill(a, 3);
  EXPECT_STREQ(a.saveCfp(skeletons, skeleton, path), "Failed to write");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::readFile(path, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
}

TEST_F(AnimationTest, ASaveStoppedAtAnyStepKeepsAllThreeOldFiles) {
  TempDir dir;
  const std::string path = dir.file("walk.cmx");
  // A missing file reads as a marker text, so it cannot be taken for an empty one when two
  // snapshots are compared.
  const auto contents = [&] {
    std::vector<std::string> all;
    for (const std::string& file : {path, path + ".bcf", dir.file("xskill-walk.cfp")}) {
      std::vector<uint8_t> bytes;
      all.push_back(platform::readFile(file, bytes) ? std::string(bytes.begin(), bytes.end())
                                                    : "<none>");
    }
    return all;
  };
  TAnimation a;
  fill(a, 3);
  ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
  const std::vector<std::string> old = contents();
  // Seven frames in place of three make the new files differ from the old ones, so a partial
  // replacement cannot go unnoticed.
  fill(a, 7);
  // The save stops at each of its steps in turn: the three files stay as they were, and nothing
  // of the save is left beside them.
  size_t steps = 0;
  // The hook is shared by all saves and called before each step goes on: true continues and false
  // stops. This first run only counts the steps.
  platform::TMultiFileSave::testHook = [&](platform::TSaveStep, size_t) {
    ++steps;
    return true;
  };
  ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
  const std::vector<std::string> saved = contents();
  EXPECT_NE(saved, old);
  // Three files finished, kept aside and replaced, the journal, and the clean-up after the
  // last rename (which cannot fail the save).
  ASSERT_EQ(steps, 11u);
  // The hook captures a local by reference, so it must be removed before that local goes away or
  // another save runs.
  platform::TMultiFileSave::testHook = nullptr;
  // Stops 0 to 9 cover every step that can fail the save. The eleventh is the clean-up, when the
  // new files are already in place.
  for (size_t stop = 0; stop < 10; ++stop) {
    for (const std::string& file : {path, path + ".bcf", dir.file("xskill-walk.cfp")}) {
      fs::remove(file);
    }
    // The same three frames give the same bytes as the first save, so the snapshot taken then
    // still serves for every round.
    fill(a, 3);
    ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
    fill(a, 7);
    size_t seen = 0;
    platform::TMultiFileSave::testHook = [&](platform::TSaveStep, size_t) {
      // False exactly once, at the call numbered by stop, counting from 0. With stop = 2 the first
      // two steps run and the third is refused.
      return seen++ != stop;
    };
    EXPECT_STREQ(a.saveCfp(skeletons, skeleton, path), "Failed to write") << stop;
    platform::TMultiFileSave::testHook = nullptr;
    EXPECT_EQ(contents(), old) << stop;
    // Only the three files may remain in the folder: no temporary file, set-aside copy or journal.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << stop;
  }
}

TEST_F(AnimationTest, ASaveKilledAtAnyStepIsWholeAtTheNextLoad) {
  TempDir dir;
  const std::string path = dir.file("walk.cmx");
  const std::vector<std::string> files = {path, path + ".bcf", dir.file("xskill-walk.cfp")};
  TAnimation a;
  fill(a, 3);
  ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
  fill(a, 7);
  // Either container may be the first one opened after a kill, so each way of loading has to find
  // whole files by itself.
  for (const bool viaBinary : {false, true}) {
    expectWholeAfterEveryKill(
        files, [&] { a.saveCfp(skeletons, skeleton, path); },
        [&] {
          TAnimation loaded;
          const char* message =
              viaBinary ? loaded.loadSkillBinary(path + ".bcf", 0, skeletons, skeleton, false)
                        : loaded.loadSkillText(path, skeletons, skeleton, false);
          EXPECT_EQ(message, nullptr);
          // Both outcomes are right, depending on where the kill fell: the old save has 3 frames
          // and the new one 7.
          EXPECT_TRUE(loaded.frameCount == 3 || loaded.frameCount == 7) << loaded.frameCount;
        });
    // After a round the files may hold either save. Writing three frames again and refilling with
    // seven gives the second round the same start as the first.
    fill(a, 3);
    ASSERT_EQ(a.saveCfp(skeletons, skeleton, path), nullptr);
    fill(a, 7);
  }
}

TEST_F(AnimationTest, LoadFailures) {
  TempDir dir;
  TAnimation a;
  fill(a, 5);
  EXPECT_STREQ(a.loadSkillText(dir.file("none.cmx"), skeletons, skeleton, false),
               "Failed to open file");
  EXPECT_EQ(a.frameCount, 5);  // left as it was

  const std::string suit = dir.write("suit.cmx", std::string("// c\nversion 300\n0\n1\n"));
  // The file opens but holds a suit, and by then the old animation is gone. A full load leaves one
  // frame in its place, a header-only load none.
  EXPECT_STREQ(a.loadSkillText(suit, skeletons, skeleton, false), "Unexpected Suit");
  EXPECT_EQ(a.kind, TAnimation::kCfp);
  EXPECT_EQ(a.frameCount, 1);
  EXPECT_STREQ(a.loadSkillText(suit, skeletons, skeleton, true), "Unexpected Suit");
  EXPECT_EQ(a.frameCount, 0);

  // The CFP file is missing: one rest frame.
  const std::string lonely =
      dir.write("lonely.cmx", buildCmx("lonely", "xskill-lonely", 4, {{"ROOT", 1, 1}}));
  EXPECT_STREQ(a.loadSkillText(lonely, skeletons, skeleton, false), "Failed to open CFP file");
  EXPECT_EQ(a.frameCount, 1);
  // Header only needs no CFP file.
  ASSERT_EQ(a.loadSkillText(lonely, skeletons, skeleton, true), nullptr);
  EXPECT_EQ(a.name, "xskill-lonely");
  EXPECT_EQ(a.length, 4 * 33);
  EXPECT_EQ(a.channels.translatedCount, 1);

  ContainerSpec c;
  c.skills = {SkillSpec{"s",
                        "xskill-s",
                        {MotionSpec{"ROOT", 3, 0, 1, {}, {}, false, {}},
                         MotionSpec{"HEAD", 4, 0, 1, {}, {}, false, {}}},
                        {}}};
  const std::string bcf = dir.write("s.cmx.bcf", buildBcf(c));
  EXPECT_STREQ(a.loadSkillBinary(bcf, 0, skeletons, skeleton, false),
               "Unexpected number of frames (4 not 3)");
  EXPECT_EQ(a.frameCount, 0);
  // Both motions get the same count, so the mismatch check above passes and the size check is
  // reached. Even twice this count is more than a signed 32-bit integer can hold.
  c.skills[0].motions[1].frames = 2000000000;
  c.skills[0].motions[0].frames = 2000000000;
  const std::string huge = dir.write("h.cmx.bcf", buildBcf(c));
  EXPECT_STREQ(a.loadSkillBinary(huge, 0, skeletons, skeleton, true), "Unexpected CFP length");
}

TEST_F(AnimationTest, ClassifierChoosesTheSkeletonFromTheName) {
  const int cat = addSkeleton(skeletons, "kat", {"TAIL", "ROOT"});
  TempDir dir;
  const std::string path =
      dir.write("k.cmx", buildCmx("k2o-sit", "xskill-k2o-sit", 2, {{"TAIL", 0, 1}}));
  std::string asked;
  auto classify = [&](const std::string& name) {
    asked = name;
    return name.find("k2o") != std::string::npos ? cat : -1;
  };
  TAnimation a;
  // With -1 for the skeleton, the classifier supplies it. It is asked with the animation name,
  // prefix included, not with the skill name.
  ASSERT_EQ(a.loadSkillText(path, skeletons, -1, true, classify), nullptr);
  EXPECT_EQ(asked, "xskill-k2o-sit");
  EXPECT_EQ(a.channels.rotated[0], 0);  // TAIL is joint 0 of the cat
}

// Every skill of the demo game folder loads over its skeleton.
TEST(DemoSkills, AllLoad) {
  namespace fs = std::filesystem;
  const std::string demo = TAVORIN_DEMO_DIR;
  if (!fs::is_directory(fs::path(demo) / "GameData")) GTEST_SKIP() << "no demo game folder";
  TSkeletonList skeletons;
  ASSERT_EQ(skeletons.loadStartupSkeletons(demo, nullptr), nullptr);
  int loaded = 0;
  // A failed ASSERT leaves only this lambda, so the remaining skills are still tried. A frame
  // count of 0 means that the caller knows no expected number.
  auto check = [&](TAnimation& a, const char* message, const std::string& what, int frames) {
    ASSERT_EQ(message, nullptr) << what;
    EXPECT_EQ(a.kind, TAnimation::kCfp) << what;
    EXPECT_GT(a.frameCount, 0) << what;
    if (frames > 0) {
      EXPECT_EQ(a.frameCount, frames) << what;
    }
    for (int j = 0; j < a.channels.rotatedCount; ++j) EXPECT_NE(a.channels.rotated[j], 255) << what;
    ++loaded;
  };
  for (const char* folder : {"\\GameData\\Animation\\Adult", "\\GameData\\Animation\\Child"}) {
    const std::string dir = platform::nativeGamePath(demo, folder);
    const int person = std::string(folder).find("Adult") != std::string::npos ? 0 : 1;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string path = entry.path().string();
      if (TFarArchive::typeOfName(path) != 5) continue;
      TAnimation a;
      // The animation is passed by reference, so check sees it loaded even though the load is
      // another argument of the same call.
      check(a, a.loadSkillText(path, skeletons, person, false), path, 0);
    }
  }
  const std::string bcf =
      platform::nativeGamePath(demo, "\\GameData\\Animation\\animations.cmx.bcf");
  TBcfReader reader;
  ASSERT_TRUE(reader.listSkills(bcf)) << reader.errorText();
  for (int i = 0; i < reader.names().count(); ++i) {
    const std::string skill = reader.names().name(i);
    TAnimation a;
    check(a, a.loadSkillBinary(bcf, i, skeletons, skill[0] == 'c' ? 1 : 0, false), skill,
          std::atoi(reader.frames().name(i)));
  }

  // The animals' archive: skeletons and skills are extracted beside each other first.
  TempDir out;
  const std::string far = platform::nativeGamePath(demo, "\\GameData\\Animation\\Animals.far");
  TFarArchive archive;
  ASSERT_EQ(archive.readDirectory(far), nullptr);
  for (int i = 0; i < archive.memberCount(); ++i) {
    std::string name = archive.memberName(i);
    // The type is the digit at the front of the member name and must be read before the next line
    // cuts the folder part away. A name without a backslash would stay whole, as npos + 1 is 0.
    const int type = name[0] - '0';
    name = name.substr(name.find_last_of('\\') + 1) + TFarArchive::extensionOfType(type);
    ASSERT_EQ(
        TFarArchive::extract(far, out.file(name), archive.memberOffset(i), archive.memberSize(i)),
        nullptr);
  }
  for (const char* animal : {"kat_skeleton", "dog_skeleton"}) {
    const std::string path = out.file(std::string(animal) + ".cmx.bcf");
    ASSERT_EQ(loadSkeletonFromContainer(
                  skeletons, path, nullptr,
                  animal[0] == 'k' ? TSkeletonVariant::kCat : TSkeletonVariant::kDog),
              nullptr);
    // A newly loaded skeleton goes to the end of the list, so the last index is the animal just
    // added.
    const int index = skeletons.count() - 1;
    ASSERT_TRUE(reader.listSkills(path)) << reader.errorText();
    for (int i = 0; i < reader.names().count(); ++i) {
      TAnimation a;
      check(a, a.loadSkillBinary(path, i, skeletons, index, false), reader.names().name(i),
            std::atoi(reader.frames().name(i)));
    }
  }
  // The two startup skeletons hold 0 and 1, and the cat is loaded before the dog.
  EXPECT_EQ(skeletons.catIndex(), 2);
  EXPECT_EQ(skeletons.dogIndex(), 3);
  TAnimation shrug;
  check(shrug, shrug.loadSkillText(out.file("a2o-shrug.cmx"), skeletons, 0, false), "a2o-shrug", 0);
  // Guards against a run that finds no skills: empty folders would make the loops above pass
  // without checking anything.
  EXPECT_GE(loaded, 10);
}

}  // namespace
