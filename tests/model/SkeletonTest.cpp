/*
 * The tests build skeleton files as text in memory, load them into a TSkeletonList and check the
 * bones, names and parents that come out; later ones pose those bones and check the resulting
 * matrices. The skeletons of one list share a name table, so what an earlier load added decides
 * how a later one resolves parents, and load order matters. For transforms the path runs from
 * restPose through changes to the TPose into boneTransform or allBoneTransforms, which also write
 * bone positions back into the list.
 */
#include "model/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "SkeletonText.h"

namespace {

namespace msg = skeleton_messages;

const std::string kAdultPath = "C:\\Sims\\GameData\\adult-skeleton.cmx";
const std::string kChildPath = "/home/user/Sims/GameData/child-skeleton.cmx";

// Passing the size explicitly lets text with NUL characters inside reach the loader whole. The
// result is null for success, otherwise a message to compare by its characters.
const char* load(TSkeletonList& list, const std::string& path, const std::string& text,
                 TSkeletonRegistrar* registrar = nullptr) {
  return list.loadTextSkeleton(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                               registrar);
}

struct Recorder : TSkeletonRegistrar {
  std::vector<std::pair<std::string, int>> seen;
  void skeletonLoaded(const char* name, int index, const TSkeletonList&) override {
    seen.emplace_back(name, index);
  }
};

TEST(Skeleton, LoadsTheGameLayoutForAdultAndChild) {
  TSkeletonList list;
  Recorder recorder;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(humanoidBones(), true), &recorder), nullptr);
  ASSERT_EQ(load(list, kChildPath, skeletonText(humanoidBones(), false), &recorder), nullptr);
  EXPECT_EQ(list.count(), 2);
  EXPECT_STREQ(list.skeletonName(0), "adult-skeleton");
  EXPECT_STREQ(list.skeletonName(1), "child-skeleton");
  EXPECT_EQ(list.skeletonIndex("child-skeleton"), 1);
  EXPECT_EQ(list.skeletonIndex("Child-Skeleton"), -1);
  EXPECT_EQ(recorder.seen, (std::vector<std::pair<std::string, int>>{{"adult-skeleton", 0},
                                                                     {"child-skeleton", 1}}));
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(list.boneCount(s), 13);
    EXPECT_EQ(list.bone(s, 0)->parent, -1);
    EXPECT_EQ(list.bone(s, list.boneIndex(s, "HEAD"))->parent, list.boneIndex(s, "NECK"));
    EXPECT_FLOAT_EQ(list.bone(s, 1)->translation.y, 1.0f);
  }
  // Both skeletons share the name table's indexes for equal bone names.
  EXPECT_EQ(list.bone(0, 4)->name, list.bone(1, 4)->name);
  EXPECT_EQ(list.boneName(0, 99), nullptr);
  EXPECT_EQ(list.boneName(5, 0), nullptr);
  EXPECT_EQ(list.boneCount(-1), 0);
}

TEST(Skeleton, RotationLinesAreXYZWAndTheExtraBlockSitsWhereTheKindSays) {
  std::vector<TestBone> bones = humanoidBones();
  // TestBone keeps w first but the file line ends with it, so this bone is written as 0.5 -0.5 0.5
  // 0.5. A reader taking the first number for w would give x = -0.5 and y = 0.5, which the checks
  // on x and y catch.
  bones[2].q[0] = 0.5f, bones[2].q[1] = 0.5f, bones[2].q[2] = -0.5f, bones[2].q[3] = 0.5f;
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(bones, true)), nullptr);
  const TQuaternion& q = list.bone(0, 2)->rotation;
  EXPECT_FLOAT_EQ(q.w, 0.5f);
  EXPECT_FLOAT_EQ(q.x, 0.5f);
  EXPECT_FLOAT_EQ(q.y, -0.5f);
  // An adult file read as a child one finds its lines out of step.
  EXPECT_STREQ(load(list, kChildPath, skeletonText(bones, true)), msg::kFormat);
}

TEST(Skeleton, AnyRunOfBlanksSeparatesItems) {
  // The game's tools write single blanks; other writers pad the numbers of the framed lines.
  const std::string plain = skeletonText(humanoidBones(), true);
  std::string padded;
  for (const char c : plain) padded += c == ' ' ? std::string("  \t ") : std::string(1, c);
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, plain), nullptr);
  TSkeletonList spaced;
  ASSERT_EQ(load(spaced, kAdultPath, padded + "0\r\n0\r\n"), nullptr);  // suit and skill counts
  ASSERT_EQ(spaced.boneCount(0), list.boneCount(0));
  for (int b = 0; b < list.boneCount(0); ++b) {
    EXPECT_STREQ(spaced.boneName(0, b), list.boneName(0, b));
    EXPECT_EQ(spaced.bone(0, b)->translation.y, list.bone(0, b)->translation.y) << b;
    EXPECT_EQ(spaced.bone(0, b)->parent, list.bone(0, b)->parent) << b;
  }
}

TEST(Skeleton, BoneCountLimits) {
  std::vector<TestBone> many;
  many.push_back({"B0", "NULL"});
  for (int i = 1; i < 43; ++i)
    many.push_back({"B" + std::to_string(i), "B" + std::to_string(i - 1)});
  TSkeletonList list;
  std::vector<TestBone> fortyTwo(many.begin(), many.begin() + 42);
  EXPECT_EQ(load(list, kAdultPath, skeletonText(fortyTwo, true)), nullptr);
  EXPECT_EQ(list.boneCount(0), 42);
  EXPECT_STREQ(load(list, kAdultPath, skeletonText(many, true)), msg::kTooMany);
  // The third argument replaces the true count in the text. Zero and negative counts get the same
  // message as too large ones, while a second word after the number is a format error.
  EXPECT_STREQ(load(list, kAdultPath, skeletonText(fortyTwo, true, "0")), msg::kTooMany);
  EXPECT_STREQ(load(list, kAdultPath, skeletonText(fortyTwo, true, "-5")), msg::kTooMany);
  EXPECT_STREQ(load(list, kAdultPath, skeletonText(fortyTwo, true, "42 bones")), msg::kFormat);
  // Failed loads keep their slots, empty, so later skeletons keep their indexes.
  EXPECT_EQ(list.count(), 5);
  for (int s = 1; s < 5; ++s) EXPECT_EQ(list.boneCount(s), 0);
}

TEST(Skeleton, ParentsNamedLaterBecomeRootsUnlessAlreadyKnown) {
  const std::vector<TestBone> bones = {{"A", "NULL"}, {"B", "C"}, {"C", "A"}, {"D", "A"}};
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(bones, true)), nullptr);
  // A parent name is looked up while its bone is read. B names C before any C is known and so
  // becomes a root.
  EXPECT_EQ(list.bone(0, 1)->parent, -1);
  EXPECT_EQ(list.bone(0, 2)->parent, 0);
  // In a second skeleton C is a known name, so B finds it even though it comes later.
  ASSERT_EQ(load(list, kChildPath, skeletonText(bones, false)), nullptr);
  EXPECT_EQ(list.bone(1, 1)->parent, 2);
}

TEST(Skeleton, HierarchyLoopsAreRefused) {
  TSkeletonList list;
  // Known names from a first skeleton let the second one close a loop.
  ASSERT_EQ(load(list, kAdultPath, skeletonText({{"P", "NULL"}, {"Q", "P"}}, true)), nullptr);
  EXPECT_STREQ(load(list, kChildPath, skeletonText({{"P", "Q"}, {"Q", "P"}}, false)), msg::kFormat);
  // X finds itself, so a bone's own name is already known when its parent is looked up.
  EXPECT_STREQ(load(list, kChildPath, skeletonText({{"SELF", "NULL"}, {"X", "X"}}, false)),
               msg::kFormat);
  EXPECT_EQ(list.boneCount(1), 0);
}

TEST(Skeleton, MirrorLinks) {
  const std::vector<TestBone> bones = {{"ROOT", "NULL"},  {"l_hand", "ROOT"}, {"r_hand", "ROOT"},
                                       {"L_ARM", "ROOT"}, {"R_ARM", "ROOT"},  {"RIBS", "ROOT"},
                                       {"LONE", "ROOT"}};
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(bones, true)), nullptr);
  EXPECT_EQ(list.mirrorBone(0, 1), 2);
  EXPECT_EQ(list.mirrorBone(0, 2), 1);
  EXPECT_EQ(list.bone(0, 1)->mirror, 2);
  // The two halves of a pair store the link differently: bone 1 holds 2, while bone 2 holds 1 + 52
  // = 53. Code that wants a plain bone index must call mirrorBone, which gives 1 here, rather than
  // read the field.
  EXPECT_EQ(list.bone(0, 2)->mirror, 1 + 52);
  EXPECT_EQ(list.mirrorBone(0, 3), 4);
  EXPECT_EQ(list.mirrorBone(0, 4), 3);
  EXPECT_EQ(list.mirrorBone(0, 0), -1);  // ROOT: "LOOT" is no known name
  EXPECT_EQ(list.mirrorBone(0, 5), -1);
  EXPECT_EQ(list.mirrorBone(0, 6), -1);
  EXPECT_EQ(list.mirrorBone(0, 40), -1);
}

// The name is what stands between the last folder separator and the last dot, so "a.b.cmx" gives
// "a.b". When the folder or the extension is missing, the skeleton gets a fixed name instead.
TEST(Skeleton, NameComesFromTheFileNameOfAnyPath) {
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"C:\\Sims\\GameData\\adult-skeleton.cmx", "adult-skeleton"},
      {"/games/sims/GameData/a.b.cmx", "a.b"},
      {"/games/sims/GameData/noext", "unknown skeleton"},
      {"adult-skeleton.cmx", "unknown skeleton"},
  };
  for (const Case& c : cases) {
    TSkeletonList list;
    load(list, c.path, skeletonText(humanoidBones(), c.name[0] == 'a'));
    EXPECT_STREQ(list.skeletonName(0), c.name.c_str()) << c.path;
  }
}

TEST(Skeleton, EveryTruncationFailsCleanly) {
  const std::string text = skeletonText(humanoidBones(), true);
  for (size_t n = 0; n < text.size(); ++n) {
    TSkeletonList list;
    const char* result = load(list, kAdultPath, text.substr(0, n));
    // Cut inside the last skipped line, the line still reads whole.
    if (result == nullptr) {
      // The last line, "e 1" with CR and LF, takes 5 bytes. A cut that still loads must therefore
      // leave at least size - 5 bytes.
      EXPECT_GT(n, text.size() - 6) << n;
      continue;
    }
    EXPECT_TRUE(std::strcmp(result, msg::kFormat) == 0 || std::strcmp(result, msg::kTooMany) == 0)
        << n;
    EXPECT_EQ(list.boneCount(0), 0);
  }
}

TEST(Skeleton, HostileLines) {
  std::string text = skeletonText(humanoidBones(), true);
  TSkeletonList list;
  // A 10 000-character name is cut to one line of 1023 characters and still loads.
  std::string longName = text;
  // The first match is the bone's own name line. NECK and both arms still name SPINE as parent,
  // which is now unknown, so they become roots and the load still succeeds.
  longName.replace(longName.find("SPINE\r\n"), 5, std::string(10000, 'S'));
  EXPECT_EQ(load(list, kAdultPath, longName), nullptr);
  // A NUL inside a line ends that line: the rest reads as a line of its own.
  std::string withNul = text;
  // The length 7 keeps the NUL and what follows it. PEL becomes the name, VIS the parent, and the
  // lines after them arrive one place late, so "extra 3" stands where the translation belongs.
  withNul.replace(withNul.find("PELVIS\r\n"), 6, std::string("PEL\0VIS", 7));
  EXPECT_STREQ(load(list, kAdultPath, withNul), msg::kFormat);
  EXPECT_STREQ(load(list, kAdultPath, std::string(4096, ' ')), msg::kFormat);
  EXPECT_STREQ(load(list, kAdultPath, ""), msg::kFormat);
}

TEST(Skeleton, FilesAndStartupFolder) {
  const auto folder = std::filesystem::temp_directory_path() / "tavorin-skeleton-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "gamedata");
  {
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
    // load reads the file. Binary mode keeps the CR LF pairs unchanged on Windows.
    std::ofstream(folder / "gamedata" / "Adult-Skeleton.cmx", std::ios::binary)
        << skeletonText(humanoidBones(), true);
  }
  TSkeletonList list;
  EXPECT_STREQ(list.loadStartupSkeletons("", nullptr), msg::kNoGameFolder);
  EXPECT_STREQ(list.loadTextSkeleton("", nullptr), msg::kNotNamed);
  // The adult is found whatever its case; the child is missing.
  EXPECT_STREQ(list.loadStartupSkeletons(folder.string(), nullptr), msg::kNotFound);
  // The adult stays loaded although the call reported the missing child. Neither that nor the two
  // refused calls above took a slot, unlike text that fails while it is parsed.
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.boneCount(0), 13);
  {
    std::ofstream(folder / "gamedata" / "child-skeleton.cmx", std::ios::binary)
        << skeletonText(humanoidBones(), false);
  }
  TSkeletonList again;
  EXPECT_EQ(again.loadStartupSkeletons(folder.string(), nullptr), nullptr);
  EXPECT_STREQ(again.skeletonName(0), "adult-skeleton");
  EXPECT_STREQ(again.skeletonName(1), "child-skeleton");
  std::filesystem::remove_all(folder);
}

TEST(Skeleton, ContainerSkeletons) {
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(humanoidBones(), true)), nullptr);
  TContainerSkeleton cat;
  cat.name = "cat-skeleton";
  cat.boneCount = 3;
  cat.bones = {{"ROOT", "NULL", {0, 0, 0}, {}},
               {"L_PAW", "ROOT", {0.1f, 0, 0}, {}},
               {"R_PAW", "ROOT", {-0.1f, 0, 0}, {}}};
  Recorder recorder;
  EXPECT_EQ(list.loadContainerSkeleton(cat, nullptr, &recorder, TSkeletonVariant::kCat), nullptr);
  EXPECT_EQ(list.catIndex(), 1);
  EXPECT_EQ(list.dogIndex(), -1);
  EXPECT_EQ(list.mirrorBone(1, 1), 2);
  EXPECT_EQ(list.bone(1, 1)->parent, 0);
  EXPECT_EQ(recorder.seen.size(), 1u);
  // The name is refused even though the variant differs. Bone names, by contrast, may repeat: the
  // cat already shares ROOT with the adult.
  EXPECT_STREQ(list.loadContainerSkeleton(cat, nullptr, nullptr, TSkeletonVariant::kDog),
               msg::kNotUnique);
  // No skeleton may share its name with a bone.
  TContainerSkeleton bone = cat;
  bone.name = "PELVIS";
  EXPECT_STREQ(list.loadContainerSkeleton(bone, nullptr, nullptr, TSkeletonVariant::kPlain),
               msg::kNotUnique);

  TContainerSkeleton dog = cat;
  dog.name = "dog-skeleton";
  dog.bones[2].parent.reset();
  EXPECT_STREQ(list.loadContainerSkeleton(dog, nullptr, nullptr, TSkeletonVariant::kDog),
               msg::kFormat);
  dog.bones[2].parent = "ROOT";
  dog.boneCount = 43;
  EXPECT_STREQ(list.loadContainerSkeleton(dog, nullptr, nullptr, TSkeletonVariant::kDog),
               msg::kTooMany);
  // A message handed in by the reader comes back as it is and wins over the count, which is still
  // 43 here.
  EXPECT_STREQ(list.loadContainerSkeleton(dog, "reader said no", nullptr, TSkeletonVariant::kDog),
               "reader said no");
  EXPECT_EQ(list.count(), 2);  // failed container loads take no slot
  dog.boneCount = 3;
  dog.name = "dog-skeleton2";
  EXPECT_EQ(list.loadContainerSkeleton(dog, nullptr, nullptr, TSkeletonVariant::kDog), nullptr);
  EXPECT_EQ(list.dogIndex(), 2);
}

TEST(Pose, OverflowBlockCountsAndChannels) {
  TPose pose;
  // With 31 bones index 30 is the last one. After the count drops to 30, rotation(30) answers with
  // bone 0's rotation, while channel(3, 30) gives null and so shows that the bone is absent.
  pose.setBoneCount(31);
  const TQuaternion q{0, 1, 0, 0};
  pose.setRotation(30, q);
  EXPECT_EQ(pose.rotation(30).x, 1);
  pose.setBoneCount(30);
  pose.setRotation(0, {0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(pose.rotation(30).w, 0.5f);  // bone 0's rotation
  EXPECT_EQ(pose.channel(3, 30), nullptr);
  pose.setBoneCount(50);
  EXPECT_EQ(pose.boneCount(), 42);
  pose.setBoneCount(-3);
  EXPECT_EQ(pose.boneCount(), 0);

  pose.setBoneCount(5);
  // Only bones 0 and 1 carry a translation in a pose. Asking for bone 7 gives bone 0's, which is
  // still zero here.
  pose.setTranslation(1, {1, 2, 3});
  pose.setTranslation(2, {9, 9, 9});  // ignored
  EXPECT_EQ(pose.translation(1).y, 2);
  EXPECT_EQ(pose.translation(7).y, 0);  // bone 0's
  // Channel 2 is the translation's z, 3 the rotation's x and 6 its w, although TQuaternion itself
  // starts with w. The pointer leads into the pose, so writing through it changes the rotation.
  ASSERT_NE(pose.channel(2, 1), nullptr);
  EXPECT_EQ(*pose.channel(2, 1), 3);
  EXPECT_EQ(pose.channel(0, 2), nullptr);
  *pose.channel(6, 4) = 0.25f;
  EXPECT_EQ(pose.rotation(4).w, 0.25f);
  *pose.channel(3, 4) = 0.75f;
  EXPECT_EQ(pose.rotation(4).x, 0.75f);
  EXPECT_EQ(pose.channel(3, 5), nullptr);
  EXPECT_EQ(pose.channel(7, 0), nullptr);
  pose.setRotation(5, q);  // beyond the count: ignored
  EXPECT_EQ(pose.rotation(5).w, pose.rotation(0).w);
}

TEST(Pose, CopyAndSlots) {
  TPose a;
  a.setBoneCount(40);
  a.setRotation(35, {0, 0, 1, 0});
  a.setTranslation(0, {1, 2, 3});
  a.owner[0] = 3;
  a.owner[1] = 17;
  a.morphs().push_back({5, 0.5f});
  TPose b = a;
  EXPECT_EQ(b.boneCount(), 40);
  EXPECT_EQ(b.rotation(35).y, 1);
  EXPECT_EQ(b.owner[1], 17);
  EXPECT_EQ(b.morphs().size(), 1u);
  TPose c;
  c.copy(a, false);
  EXPECT_TRUE(c.morphs().empty());
  EXPECT_EQ(c.translation(0).z, 3);
  a.setRotation(35, {1, 0, 0, 0});
  EXPECT_EQ(b.rotation(35).y, 1);  // a copy owns its own overflow block

  TPose s;
  // Owner -1 accepts slots 0 and 1 but not 2; owner 2 accepts 2 and refuses 0.
  s.owner[0] = -1;
  EXPECT_TRUE(s.fitsSlot(0));
  EXPECT_TRUE(s.fitsSlot(1));
  EXPECT_FALSE(s.fitsSlot(2));
  s.owner[0] = 2;
  EXPECT_TRUE(s.fitsSlot(2));
  EXPECT_FALSE(s.fitsSlot(0));
  s.clear();
  EXPECT_EQ(s.boneCount(), 0);
}

TEST(BoneTransform, PoseTranslationOfBoneZeroAndStoredPosition) {
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(humanoidBones(), true)), nullptr);
  TPose pose;
  list.restPose(0, pose);
  pose.setTranslation(0, {0, 2, 0});
  TMatrix4 m, r;
  list.boneTransform(0, 0, pose, true, nullptr, nullptr, nullptr, m, r);
  TVector3 origin;
  m.transformPoint(origin);
  EXPECT_FLOAT_EQ(origin.y, 2);
  EXPECT_FLOAT_EQ(list.bone(0, 0)->position.y, 2);
  // Unknown skeletons and bones give identities.
  list.boneTransform(99, 0, pose, true, nullptr, nullptr, nullptr, m, r);
  EXPECT_EQ(m.m[13], 0);
  list.boneTransform(0, 7, pose, true, nullptr, nullptr, nullptr, m, r);
  EXPECT_EQ(m.m[13], 0);
  EXPECT_FALSE(list.restPose(7, pose));
}

TEST(BoneTransform, ChainsParentsAndKeepsBoneLengths) {
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(humanoidBones(), true)), nullptr);
  TPose pose;
  list.restPose(0, pose);
  TBoneMatrixSet set;
  list.allBoneTransforms(set, 0, pose, true);
  const int head = list.boneIndex(0, "HEAD");
  // Adding up the chain, 1 + 0.2 + 0.5 + 0.1 gives 1.8; for the foot, 1 - 0.05 - 0.45 - 0.45 gives
  // 0.05.
  EXPECT_NEAR(list.bone(0, head)->position.y, 1.8f, 1e-5);
  EXPECT_NEAR(list.bone(0, list.boneIndex(0, "L_FOOT"))->position.y, 0.05f, 1e-5);
  EXPECT_EQ(set.boneCount, 13);

  // Turn the spine 90 degrees about Z in the game's convention, where (0, 1, 0) turns to
  // (1, 0, 0).
  const float h = std::sqrt(0.5f);
  pose.setRotation(list.boneIndex(0, "SPINE"), {h, 0, 0, h});
  // Bone lengths beyond bones 0 and 1 come from the skeleton, not the pose.
  list.allBoneTransforms(set, 0, pose, true);
  const TVector3 spine = list.bone(0, 2)->position;
  const TVector3 head2 = list.bone(0, head)->position;
  const float dx = head2.x - spine.x, dy = head2.y - spine.y;
  // Neck and head lie 0.5 + 0.1 = 0.6 beyond the spine, and the turn moves that length from y to
  // x.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.6f, 1e-5);
  EXPECT_NEAR(head2.x - spine.x, 0.6f, 1e-5);
  // The rotation-only matrix carries no translation.
  EXPECT_EQ(set.rotations[head].m[12], 0);
}

TEST(BoneTransform, PlacementAppliesAfterAndItsRotationIsNormalised) {
  TSkeletonList list;
  ASSERT_EQ(load(list, kAdultPath, skeletonText(humanoidBones(), true)), nullptr);
  TPose pose;
  list.restPose(0, pose);
  TMatrix4 placement;
  // Scale first, then move: the head at (0, 1.8, 0) goes to (10, 3.6, 0). The other order would
  // double the move and give x = 20. In placementRotation the factor 2 is gone, so its first
  // element is 1.
  placement.scale(2, 2, 2);
  placement.translate(10, 0, 0);
  TBoneMatrixSet set;
  list.allBoneTransforms(set, 0, pose, true, &placement);
  EXPECT_NEAR(list.bone(0, 4)->position.x, 10, 1e-5);
  EXPECT_NEAR(list.bone(0, 4)->position.y, 3.6f, 1e-5);
  EXPECT_NEAR(set.placementRotation.m[0], 1, 1e-6);
  EXPECT_EQ(set.placementRotation.m[12], 0);
  EXPECT_EQ(set.placement.m[12], 10);
}

TEST(SkeletonBlock, CountNamesAndRecords) {
  TSkeletonList list;
  ASSERT_EQ(
      load(list, kAdultPath, skeletonText({{"ROOT", "NULL", {1, 2, 3}}, {"AB", "ROOT"}}, true)),
      nullptr);
  std::vector<uint8_t> block;
  ASSERT_TRUE(list.appendSkeletonBlock(0, block));
  // Four bytes of count, then per bone a length byte, the name without a terminator and a 52-byte
  // record: 4 + 57 + 55 = 116.
  ASSERT_EQ(block.size(), 4u + (1 + 4 + 52) + (1 + 2 + 52));
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[4], 4);
  EXPECT_EQ(std::memcmp(&block[5], "ROOT", 4), 0);
  float tx;
  std::memcpy(&tx, &block[5 + 4 + 12], 4);
  EXPECT_EQ(tx, 1.0f);
  int32_t parent;
  // The second bone starts at 4 + 57 = 61 and its record 3 bytes later, after the length and "AB";
  // the parent index sits 4 bytes into the record, at 68.
  std::memcpy(&parent, &block[4 + 57 + 3 + 4], 4);
  EXPECT_EQ(parent, 0);
  EXPECT_FALSE(list.appendSkeletonBlock(3, block));
}

}  // namespace
