/*
 * Checks how binary containers of skeletons, suits and skills are read, and how a skeleton from
 * one enters the skeleton list. Each test describes a container as a spec, turns it into bytes and
 * hands these to the reader, which can read a skeleton, list the skills or read one skill. All
 * these modes walk the file to its end, so damage in any part must fail each of them with the same
 * message. Readers are often reused within a test, which also shows that one result does not leak
 * into the next.
 */
#include "animation/BcfReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Builders.h"
#include "animation/ContainerSkeleton.h"

namespace {

using namespace testing_builders;

// The bones form a single chain: B0 has the parent name NULL and every later bone hangs from the
// one before it, so three bones give B0, B1, B2.
SkeletonSpec skeletonOf(const std::string& name, int bones) {
  SkeletonSpec s{name, {}, {}};
  for (int i = 0; i < bones; ++i) {
    BoneSpec b;
    b.name = "B" + std::to_string(i);
    b.parent = i == 0 ? "NULL" : "B" + std::to_string(i - 1);
    s.bones.push_back(b);
  }
  return s;
}

// The first motion is for ROOT and the only one with translation; the others are B1, B2 and so on.
// Three motions thus give ROOT, B1 and B2, all with the same frame count.
SkillSpec skillOf(const std::string& name, int frames, int motions) {
  SkillSpec s{name, "xskill-" + name, {}, {}};
  for (int m = 0; m < motions; ++m) {
    MotionSpec motion;
    motion.bone = m == 0 ? "ROOT" : "B" + std::to_string(m);
    motion.frames = frames;
    motion.hasTranslation = m == 0 ? 1 : 0;
    s.motions.push_back(motion);
  }
  return s;
}

// A container that uses every kind of record, props and keyed props included.
ContainerSpec fullContainer() {
  ContainerSpec c;
  SkeletonSpec skeleton = skeletonOf("kat_skeleton", 3);
  skeleton.bones[1].props = {{"k", "v"}};
  skeleton.bones[2].translation[0] = 2.5f;
  skeleton.bones[2].rotation[0] = 0.5f;   // x
  skeleton.bones[2].rotation[3] = 0.25f;  // w
  c.skeletons = {skeleton};
  c.suits = {SuitSpec{"suit", {{"a", "b"}}, {SkinSpec{"HEAD", "xskin-head", {{"c", "d"}}}}, {}}};
  c.skills = {skillOf("a2o-stand", 30, 2), skillOf("a2o-walk", 12, 3)};
  c.skills[0].motions[1].props = {{"p", "q"}};
  c.skills[0].motions[1].hasKeyed = true;
  c.skills[0].motions[1].keyed = {{7, {{"x", "y"}}}};
  // The game's files hold motions with two props lists.
  c.skills[1].motions[2].moreProps = {{{"r", "s"}, {"t", "u"}}, {}};
  c.skills[1].motions[2].moreKeyed = {{{0, {{"xevt", "1"}}}, {33, {}}}};
  return c;
}

TEST(BcfReader, ReadsTheLastSkeletonWithRotationsReordered) {
  ContainerSpec c = fullContainer();
  // A five-bone skeleton goes in front. A count of 3 below shows that the later skeleton replaces
  // the earlier one and is not added to it.
  c.skeletons.insert(c.skeletons.begin(), skeletonOf("first", 5));
  TBcfReader reader;
  ASSERT_TRUE(reader.readSkeleton(buildBcf(c))) << reader.errorText();
  EXPECT_STREQ(reader.errorText(), "");
  EXPECT_STREQ(reader.skeletonName(), "kat_skeleton");
  ASSERT_EQ(reader.boneCount(), 3);
  const TBcfReader::TBone* bone = reader.bone(2);
  EXPECT_STREQ(reader.names().name(bone->name), "B2");
  EXPECT_STREQ(reader.names().name(bone->parent), "B1");
  EXPECT_FLOAT_EQ(bone->translation.x, 2.5f);
  // The fourth number in the file comes back as w and the first as x. The two values differ, so a
  // reader that skipped the reordering would be caught.
  EXPECT_FLOAT_EQ(bone->rotation.w, 0.25f);
  EXPECT_FLOAT_EQ(bone->rotation.x, 0.5f);
  EXPECT_EQ(reader.bone(64), nullptr);
  EXPECT_EQ(reader.bone(-1), nullptr);
}

TEST(BcfReader, BoneLimit) {
  // 63 is the most the reader takes. On failure the bone count is -1 and the name null, so a
  // refused skeleton cannot be mistaken for an empty one.
  for (int bones : {63, 64}) {
    ContainerSpec c;
    c.skeletons = {skeletonOf("big", bones)};
    TBcfReader reader;
    const bool ok = reader.readSkeleton(buildBcf(c));
    if (bones == 63) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(reader.boneCount(), 63);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(reader.errorText(), "Too many bones");
      EXPECT_EQ(reader.boneCount(), -1);
      EXPECT_EQ(reader.skeletonName(), nullptr);
    }
  }
}

TEST(BcfReader, LongStringsAreConsumedWholeAndCut) {
  ContainerSpec c;
  // 300 characters do not fit a one-byte length. The reader keeps 99 of them but must step over
  // all 300, or the second skill would be read from the middle of the first name.
  c.skills = {skillOf(std::string(300, 's'), 4, 1), skillOf("short", 4, 1)};
  c.skills[1].name = "short";
  ContainerSpec longForm = c;
  TBcfReader reader;
  ASSERT_TRUE(reader.listSkills(buildBcf(c))) << reader.errorText();
  ASSERT_EQ(reader.names().count(), 2);
  EXPECT_EQ(std::string(reader.names().name(0)), std::string(99, 's'));
  EXPECT_STREQ(reader.names().name(1), "short");
  EXPECT_STREQ(reader.frames().name(0), "4");
  // A motion's bone name keeps 97 characters.
  c.skills[0].motions[0].bone = std::string(120, 'b');
  ASSERT_TRUE(reader.readSkill(buildBcf(c), 0));
  EXPECT_EQ(std::string(reader.motionBoneName(0)), std::string(97, 'b'));
  // The long form of a short string.
  Out o;
  // Written by hand to force the long length form on a short name. The counts say no skeletons, no
  // suits and one skill; the six zeros after the names are the skill's remaining fields, ending in
  // a motion count of 0.
  o.i32(0)
      .i32(0)
      .i32(1)
      .str("tiny", true)
      .str("xskill-tiny")
      .i32(0)
      .i32(0)
      .i32(0)
      .i32(0)
      .i32(0)
      .i32(0);
  ASSERT_TRUE(reader.listSkills(o.bytes)) << reader.errorText();
  EXPECT_STREQ(reader.names().name(0), "tiny");
}

TEST(BcfReader, ReadSkillRecordsOnlyTheSelectedSkill) {
  const Bytes bytes = buildBcf(fullContainer());
  TBcfReader reader;
  ASSERT_TRUE(reader.readSkill(bytes, 1)) << reader.errorText();
  EXPECT_STREQ(reader.skillName(), "a2o-walk");
  EXPECT_STREQ(reader.animationName(), "xskill-a2o-walk");
  EXPECT_EQ(reader.frameCount(), 12);
  ASSERT_EQ(reader.motionCount(), 3);
  EXPECT_STREQ(reader.motionBoneName(0), "ROOT");
  EXPECT_TRUE(reader.motionTranslated(0));
  EXPECT_TRUE(reader.motionRotated(0));
  EXPECT_FALSE(reader.motionTranslated(1));
  // An index past the last motion gives a fixed text and false, so callers need no null check on
  // the name.
  EXPECT_STREQ(reader.motionBoneName(3), "Unknown joint");
  EXPECT_FALSE(reader.motionRotated(3));

  // A skill index past the end is no error: the read succeeds, with nothing recorded and the
  // previous skill's data gone. Callers have to look at the count of names to tell.
  ASSERT_TRUE(reader.readSkill(bytes, 5)) << reader.errorText();
  EXPECT_EQ(reader.names().count(), 0);
  EXPECT_STREQ(reader.animationName(), "Unknown file");
  EXPECT_EQ(reader.frameCount(), 0);
  EXPECT_EQ(reader.motionCount(), 0);
}

TEST(BcfReader, MotionFrameCounts) {
  ContainerSpec c;
  c.skills = {skillOf("s", 30, 3)};
  // A motion with 0 frames is let through, while 20 against the 30 of the first motion is refused.
  // The message gives the odd count first and the expected one second.
  c.skills[0].motions[1].frames = 0;
  TBcfReader reader;
  EXPECT_TRUE(reader.readSkill(buildBcf(c), 0)) << reader.errorText();
  c.skills[0].motions[2].frames = 20;
  EXPECT_FALSE(reader.readSkill(buildBcf(c), 0));
  EXPECT_STREQ(reader.errorText(), "Unexpected number of frames (20 not 30)");
  // Only the selected skill is checked.
  EXPECT_TRUE(reader.readSkill(buildBcf(c), 1));
  EXPECT_TRUE(reader.listSkills(buildBcf(c)));
}

TEST(BcfReader, MotionsWithSeveralPropsAndKeyedLists) {
  ContainerSpec c;
  c.skills = {skillOf("s", 30, 3)};
  // The middle motion carries several props and keyed lists, some of them empty. None are
  // reported, but each must be stepped over in full; a correct bone name for the next motion shows
  // that the reader kept its place.
  MotionSpec& m = c.skills[0].motions[1];
  m.props = {{"p", "q"}};
  m.moreProps = {{{"a", "b"}}};
  m.hasKeyed = true;
  m.keyed = {{0, {{"xevt", "1"}, {"xevt", "2"}}}, {33, {{"xevt", "3"}}}};
  m.moreKeyed = {{}, {{66, {{"k", "v"}}}}};
  c.skills[0].motions[2].moreProps = {{}, {{"c", "d"}}};
  TBcfReader reader;
  ASSERT_TRUE(reader.readSkill(buildBcf(c), 0)) << reader.errorText();
  ASSERT_EQ(reader.motionCount(), 3);
  EXPECT_STREQ(reader.motionBoneName(2), "B2");
  EXPECT_TRUE(reader.motionRotated(2));
  EXPECT_EQ(reader.frameCount(), 30);
}

TEST(BcfReader, ListsSkillsInFileOrder) {
  TBcfReader reader;
  ASSERT_TRUE(reader.listSkills(buildBcf(fullContainer()))) << reader.errorText();
  ASSERT_EQ(reader.names().count(), 2);
  // The position in this list is the index by which a skill is later selected, so the order must
  // be that of the file.
  EXPECT_STREQ(reader.names().name(0), "a2o-stand");
  EXPECT_STREQ(reader.names().name(1), "a2o-walk");
  EXPECT_STREQ(reader.frames().name(0), "30");
  EXPECT_STREQ(reader.frames().name(1), "12");
}

TEST(BcfReader, BytesAfterTheLastSkillAreRefusedInEveryMode) {
  ContainerSpec c = fullContainer();
  // A single extra byte is enough. Even a reader that wants only the skeleton goes through to the
  // end and notices it.
  c.trailer = {0};
  const Bytes bytes = buildBcf(c);
  TBcfReader reader;
  EXPECT_FALSE(reader.readSkeleton(bytes));
  EXPECT_STREQ(reader.errorText(), "Not all file read");
  EXPECT_FALSE(reader.listSkills(bytes));
  EXPECT_STREQ(reader.errorText(), "Not all file read");
  EXPECT_FALSE(reader.readSkill(bytes, 0));
  EXPECT_STREQ(reader.errorText(), "Not all file read");
}

using Mode = std::function<bool(TBcfReader&, const Bytes&)>;
// Reading a skill appears twice, for the first and the last one, so the selected skill lies both
// before and after other data.
const Mode kModes[] = {
    [](TBcfReader& r, const Bytes& b) { return r.readSkeleton(b); },
    [](TBcfReader& r, const Bytes& b) { return r.listSkills(b); },
    [](TBcfReader& r, const Bytes& b) { return r.readSkill(b, 0); },
    [](TBcfReader& r, const Bytes& b) { return r.readSkill(b, 1); },
};

TEST(BcfReader, EveryPrefixRunsOffTheEndInEveryMode) {
  const Bytes bytes = buildBcf(fullContainer());
  for (const Mode& mode : kModes) {
    TBcfReader reader;
    // The whole file must pass first, so that the failures below come from the cut alone. The
    // prefixes start at length 0, the empty file.
    ASSERT_TRUE(mode(reader, bytes)) << reader.errorText();
    for (size_t n = 0; n < bytes.size(); ++n) {
      const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
      ASSERT_FALSE(mode(reader, prefix)) << n;
      ASSERT_STREQ(reader.errorText(), "Run off end of file") << n;
    }
  }
}

TEST(BcfReader, HugeCountsRunOffTheEndBeforeAnyLoop) {
  const int32_t huge = 0x7FFFFFFF;
  // Each edit overstates one count while the records stay as they are. The bone count is 63 and
  // not the huge value, since anything above 63 would be refused as too many bones before the data
  // ran out.
  std::vector<std::function<void(ContainerSpec&)>> edits = {
      [&](ContainerSpec& c) { c.skeletonCount = huge; },
      [&](ContainerSpec& c) { c.skeletons[0].count = 63; },
      [&](ContainerSpec& c) {
        c.skeletons[0].bones[1].props = {{"k", "v"}};
      },
      [&](ContainerSpec& c) { c.suitCount = huge; },
      [&](ContainerSpec& c) { c.suits[0].count = huge; },
      [&](ContainerSpec& c) { c.skillCount = huge; },
      [&](ContainerSpec& c) { c.skills[1].count = huge; },
      [&](ContainerSpec& c) { c.skills[0].motions[1].keyedCount = huge; },
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    ContainerSpec c = fullContainer();
    edits[i](c);
    Bytes bytes = buildBcf(c);
    if (i == 2) {
      // Patch the bone's props count to a huge value: it follows "B1", "B0" and the flag.
      const std::string marker =
          "\x02"
          "B1"
          "\x02"
          "B0";
      // The marker is each name behind its length byte. Its literals are split because B and the
      // digits are hex digits too, and a joined \x02B1 would be read as one escape.
      auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
      ASSERT_NE(at, bytes.end());
      // Past the 6 marker bytes and the 4-byte flag lies the props count. It is overwritten low
      // byte first, as FF FF FF 7F.
      const size_t pos = static_cast<size_t>(at - bytes.begin()) + marker.size() + 4;
      for (int k = 0; k < 4; ++k) bytes[pos + k] = static_cast<uint8_t>(huge >> (8 * k));
    }
    for (const Mode& mode : kModes) {
      TBcfReader reader;
      EXPECT_FALSE(mode(reader, bytes)) << i;
      EXPECT_STREQ(reader.errorText(), "Run off end of file") << i;
    }
  }
}

TEST(BcfReader, NegativeCountsReadAsNoRecords) {
  ContainerSpec c;
  // Negative counts must act as zero. Taken as unsigned they would be enormous, and the read would
  // run off the end.
  c.skeletonCount = -3;
  c.suitCount = -1;
  c.skillCount = -7;
  TBcfReader reader;
  EXPECT_TRUE(reader.listSkills(buildBcf(c))) << reader.errorText();
  EXPECT_EQ(reader.names().count(), 0);
}

TEST(BcfReader, MissingFile) {
  TBcfReader reader;
  // A string argument is a path to open, whereas a byte vector is the container's content itself.
  EXPECT_FALSE(reader.listSkills(std::string("/nonexistent/tavorin/a.cmx.bcf")));
  EXPECT_STREQ(reader.errorText(), "Failed to open file");
}

TEST(ContainerSkeleton, LoadsCatAndDogSkeletonsOnce) {
  TSkeletonList list;
  TempDir dir;
  const std::string cat = dir.write("kat_skeleton.cmx.bcf", buildBcf(fullContainer()));
  ASSERT_EQ(loadSkeletonFromContainer(list, cat, nullptr, TSkeletonVariant::kCat), nullptr);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.catIndex(), 0);
  EXPECT_STREQ(list.skeletonName(0), "kat_skeleton");
  EXPECT_EQ(list.boneCount(0), 3);
  EXPECT_EQ(list.boneIndex(0, "B2"), 2);
  // The reordered rotation has to arrive unchanged in the skeleton list, not just in the reader.
  EXPECT_FLOAT_EQ(list.bone(0, 2)->rotation.w, 0.25f);
  EXPECT_FLOAT_EQ(list.bone(0, 2)->rotation.x, 0.5f);
  // Names are unique within the list, so loading the same file again is refused and adds nothing.
  // The dog therefore gets index 1 below.
  EXPECT_STREQ(loadSkeletonFromContainer(list, cat, nullptr, TSkeletonVariant::kCat),
               "Skeleton Load:\nName not unique");

  ContainerSpec dog;
  dog.skeletons = {skeletonOf("dog_skeleton", 4)};
  ASSERT_EQ(loadSkeletonFromContainer(list, buildBcf(dog), nullptr, TSkeletonVariant::kDog),
            nullptr);
  EXPECT_EQ(list.dogIndex(), 1);
}

TEST(ContainerSkeleton, Failures) {
  struct Case {
    ContainerSpec container;
    const char* message;
  };
  ContainerSpec tooMany, readerLimit, none, trailer;
  // 43 bones are within the reader's limit but too many for the skeleton list, whose messages
  // carry a prefix. 64 already fail in the reader, and its message comes through bare.
  tooMany.skeletons = {skeletonOf("many", 43)};
  readerLimit.skeletons = {skeletonOf("huge", 64)};
  trailer.skeletons = {skeletonOf("t", 2)};
  trailer.trailer = {1, 2};
  const Case cases[] = {{tooMany, "Skeleton Load:\nToo many parts"},
                        {readerLimit, "Too many bones"},
                        {none, "Skeleton Load:\nFile format error"},
                        {trailer, "Not all file read"}};
  for (const Case& c : cases) {
    // A fresh list for every case, so that a count of 0 proves the failed load left no partial
    // skeleton.
    TSkeletonList list;
    EXPECT_STREQ(loadSkeletonFromContainer(list, buildBcf(c.container), nullptr), c.message);
    EXPECT_EQ(list.count(), 0);
  }
  TSkeletonList list;
  EXPECT_STREQ(loadSkeletonFromContainer(list, std::string("/nonexistent/x.cmx.bcf"), nullptr),
               "Failed to open file");
}

}  // namespace
