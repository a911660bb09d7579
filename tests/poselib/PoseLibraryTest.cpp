/*
 * Exercises the pose library from its text format to its files on disk. Libraries are created from
 * the test skeletons or loaded from text, changed, saved and loaded again, and the second library
 * is compared with the first. Poses and subsets live in a ".psl" text; their pictures live in a
 * ".psi" file beside it and are tied to the poses by picture ids, so the two files must change
 * together. The later tests therefore break a save, spoil the picture file or stop the process,
 * and check that the old or the new pair is found whole. Tests that need a full disk fork a child,
 * so the file size limit does not reach the test process itself.
 */
#include "poselib/PoseLibrary.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <cstring>

#include "KilledSave.h"
#include "LibraryFiles.h"
#include "platform/FileIO.h"
#include "scene/World.h"

namespace {

namespace fs = std::filesystem;
namespace msg = pose_library_messages;

class PoseLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { loadTestSkeletons(skeletons); }
  void TearDown() override { fs::remove_all(folder); }

  // The bytes are parsed from memory, so the path need not exist; it becomes the library's path
  // and can supply its display name.
  const char* load(const std::string& text, const std::string& path = "C:\\poses\\Mine.psl") {
    return library.loadBytes(path, bytesOf(text), {}, skeletons);
  }
  // Saves to a file of the test's folder and returns its text.
  std::string saved(TPoseLibrary& lib, const char* name = "out.psl") {
    // Saving to a path also makes it the library's own file, which a later save(nullptr) writes
    // to.
    const fs::path path = folder / name;
    EXPECT_EQ(lib.save(path.string().c_str()), nullptr);
    return readAll(path);
  }

  TSkeletonList skeletons;
  TPoseLibrary library;
  // Set up with the fixture's other members, before SetUp runs. The test's name and the process id
  // are in the folder name, so tests running side by side do not share it.
  fs::path folder = libraryFolder();
};

// With a skeleton given, poseName counts only the poses that serve it and returns null past the
// last one, which ends the loop.
std::vector<std::string> poseNames(const TPoseLibrary& lib, int skeleton) {
  std::vector<std::string> out;
  for (int n = 0; const char* name = lib.poseName(n, skeleton); ++n) out.push_back(name);
  return out;
}

TEST_F(PoseLibraryTest, CreateOffersEachSkeletonItsDefaultPoseAndAllSubset) {
  library.create(skeletons, "C:\\poses\\Fresh.psl");
  EXPECT_EQ(library.displayName(), "Fresh");  // a file's name without its ".psl"
  // The name passed to create is only shown; until a save the library has no file.
  EXPECT_EQ(library.path(), "");
  ASSERT_EQ(library.poseCount(), 3);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(poseNames(library, s), std::vector<std::string>{"Default"});
    EXPECT_EQ(library.slotOf(s), s);
    const int all = library.subsetIndex("All", s);
    ASSERT_GE(all, 0);
    // The mask starts with the slot digit, followed by two translations and the bones: the adult's
    // 13 bones give "0" and fifteen ones.
    EXPECT_EQ(std::string(library.subsetMask(all)),
              std::string(1, char('0' + s)) + std::string(2 + skeletons.boneCount(s), '1'));
  }
  EXPECT_EQ(library.pose(2)->boneCount(), 3);
  EXPECT_TRUE(library.onlyDefaultPoses());
  EXPECT_FALSE(library.modified());
  library.addPose("Wave", *library.pose(0), 0, "hello");
  EXPECT_FALSE(library.onlyDefaultPoses());
  EXPECT_TRUE(library.modified());
  // The three default poses take indices and picture ids 0 to 2, so the first pose added gets 3
  // for both.
  EXPECT_EQ(library.findPose("Wave", 0), 3);
  EXPECT_EQ(library.findPose("Wave", 1), -1);
  EXPECT_STREQ(library.comment(3), "hello");
  EXPECT_EQ(library.imageId(3), 3);
}

TEST_F(PoseLibraryTest, EveryVersionReads) {
  const std::string r0 = record(0, 2), r1 = record(1, 2);
  // The cases differ in what the file decides. Version 1 poses serve both humans, so "Down" is an
  // adult pose despite its slot 1, while later versions go by the slot. Version 4 announces 9
  // poses and holds one: the "</pose>" line ends the list. The end marks are read in either case.
  // Version 5 shows the last part of its path line, version 6 its name line with the blanks kept,
  // and the others the file's name. A subset counts as two entries, its name and its mask.
  const struct {
    int version;
    std::string text;
    const char* displayName;
    std::vector<std::string> adultPoses;
    int subsetEntries;  // before the skeletons are registered: those of the file
  } cases[] = {
      {1, "POSELIBRARY 2\nUp\n" + r0 + "Down\n" + r1, "Mine", {"Up", "Down"}, 0},
      {2, "POSELIBRARY2 2 2\nUp\n" + r0 + "Kid\n" + r1 + "Arms\n0111\n", "Mine", {"Up"}, 2},
      {3,
       "POSELIBRARY3 2 2 1 3\nbird\n0\nUp\n" + r0 + "3\nabc\nKid\n" + r1 + "Arms\n0111\n",
       "Mine",
       {"Up"},
       2},
      {4,
       "POSELIBRARY4 9 2 0 0\n</skeleton>\n0\nUp\n" + r0 + "</pose>\nArms\n0111\n</subset>\n",
       "Mine",
       {"Up"},
       2},
      {5,
       "POSELIBRARY5 1 0 0 0\nD:/libs/Shown\n</SKELETON>\n0\nUp\n" + r0 + "</Pose>\n</subset>\n",
       "Shown",
       {"Up"},
       0},
      {6,
       "POSELIBRARY6 1 0 0 0 7\n Shown name \n</skeleton>\n5 0\nUp\n" + r0 + "</pose>\n</subset>\n",
       " Shown name ",
       {"Up"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TPoseLibrary lib;
    // With no skeletons registered no default pose or "All" subset is added, so the counts are
    // those of the file.
    TSkeletonList none;
    ASSERT_EQ(lib.loadBytes("C:\\poses\\Mine.psl", bytesOf(c.text), {}, none), nullptr);
    EXPECT_EQ(lib.version(), c.version);
    EXPECT_EQ(lib.displayName(), c.displayName);
    EXPECT_EQ(lib.subsetEntries(), c.subsetEntries);
    EXPECT_EQ(poseNames(lib, 0), c.adultPoses);
    EXPECT_FALSE(lib.modified());
    EXPECT_EQ(lib.path(), "C:\\poses\\Mine.psl");
  }
}

TEST_F(PoseLibraryTest, VersionDetails) {
  // Version 1: slot -1 for both humans and the root's depth doubled.
  ASSERT_EQ(load("POSELIBRARY 1\nUp\n" + record(7, 3, 0.5f)), nullptr);
  // The slot 7 on the "Time" line is ignored in this version.
  EXPECT_EQ(library.pose(0)->owner[0], -1);
  EXPECT_FLOAT_EQ(library.pose(0)->translation(0).y, 1.0f);
  EXPECT_FLOAT_EQ(library.pose(0)->translation(0).z, 1.0f);
  // A pose with slot -1 is found for adult and child but not for the third skeleton.
  EXPECT_EQ(library.poseIndex("Up", 0), 0);
  EXPECT_EQ(library.poseIndex("Up", 1), 0);
  EXPECT_EQ(library.poseIndex("Up", 2), -1);
  // A library of one pose gets the adult's "Default" as well.
  EXPECT_EQ(poseNames(library, 0), (std::vector<std::string>{"Up", "Default"}));

  // Version 3: the picture id is the pose's position; comments read back whole.
  ASSERT_EQ(load("POSELIBRARY3 2 0 0 60\n0\nA\n" + record(0, 1) + "60\n" + std::string(50, 'x') +
                 "\n" + std::string(10, 'y') + "\nB\n" + record(0, 1)),
            nullptr);
  EXPECT_EQ(library.imageId(1), 1);
  EXPECT_EQ(std::string(library.comment(1)), std::string(50, 'x') + std::string(10, 'y'));
  EXPECT_STREQ(library.comment(0), "");

  // Version 6: the "Time" line's slot and the skeleton names give the slots.
  ASSERT_EQ(
      load("POSELIBRARY6 2 2 1 0 9\nLib\ncat-skeleton\n</skeleton>\n4 0\nSit\n" + record(2, 3) +
           "8 0\nPurr\n" + record(2, 3) + "</pose>\nTail\n2001111\n</subset>\n"),
      nullptr);
  // Slots 0 and 1 belong to the humans, so the first skeleton the file names gets slot 2. The mask
  // "2001111" carries the same slot in its first character.
  EXPECT_EQ(library.slotOf(2), 2);
  EXPECT_EQ(poseNames(library, 2), (std::vector<std::string>{"Sit", "Purr"}));
  EXPECT_EQ(library.subsetName(0, 2), std::string("Tail"));
  EXPECT_EQ(library.subsetName(1, 2), nullptr);  // the file names the skeleton: no "All"
  EXPECT_EQ(library.imageId(1), 8);
  // The next id is the header's last number, not the highest id in use plus one by chance: the ids
  // here are 4 and 8, and the header says 9.
  EXPECT_EQ(library.nextImageId(), 9);  // two poses: no "Default" for adult or child
}

TEST_F(PoseLibraryTest, SlotsFarOutOfRangeServeNoSkeleton) {
  ASSERT_EQ(load("POSELIBRARY6 2 0 0 0 2\nN\n</skeleton>\n0 0\nFar\n" + record(2000000000, 1) +
                 "1 0\nFar too\n" + record(2000000000, 1) + "</pose>\n</subset>\n"),
            nullptr);
  // The poses still count as content although no skeleton can use them. A slot this large must not
  // be taken as an index or a table size.
  EXPECT_FALSE(library.onlyDefaultPoses());
  EXPECT_EQ(library.poseIndex("Far", 2), -1);
  // A save drops poses whose slot has no skeleton; the search would also match "Far too".
  EXPECT_EQ(saved(library).find("Far"), std::string::npos);
}

TEST_F(PoseLibraryTest, TheVersionSixExampleLoadsThreePosesAndOneSubset) {
  TSkeletonList none;
  const std::string text = "POSELIBRARY6 3 2 0 0 3\nExample\n</skeleton>\n0 0\nA\n" + record(0, 2) +
                           "1 0\nB\n" + record(0, 2) + "2 0\nC\n" + record(1, 2) +
                           "</pose>\nLegs\n0110\n</subset>\n";
  ASSERT_EQ(library.loadBytes("x.psl", bytesOf(text), {}, none), nullptr);
  EXPECT_EQ(library.poseCount(), 3);
  EXPECT_EQ(library.subsetEntries(), 2);
  EXPECT_STREQ(library.subsetMask(library.subsetIndex("Legs", 0)), "0110");
}

TEST_F(PoseLibraryTest, LoadFailures) {
  // The expected message also tells how far loading got. Without the keyword the bytes are refused
  // before the library is touched; once the keyword is accepted, the old contents are given up and
  // a later error does not bring them back.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"no keyword", "POSES 1\n", msg::kNotLibrary},
      {"keyword in lower case", "poselibrary6 1 0 0 0 1\n", msg::kNotLibrary},
      {"empty file", "", msg::kNotLibrary},
      {"short version 5 header", "POSELIBRARY5 1 0\nName\n", msg::kDataError},
      {"long version 1 header", "POSELIBRARY 1 0\nUp\n" + record(0, 1), msg::kDataError},
      {"bad record", "POSELIBRARY 1\nUp\nTime 0 1\n| 0 0 |\n", msg::kDataError},
      {"pose count past the lines", "POSELIBRARY 100\nUp\n" + record(0, 1), msg::kDataError},
      {"negative count", "POSELIBRARY2 1 -2\nUp\n" + record(0, 1), msg::kDataError},
      {"comment past the bytes",
       "POSELIBRARY6 1 0 0 0 1\nN\n</skeleton>\n0 5000\nabc\nUp\n" + record(0, 1) + "</pose>\n",
       msg::kDataError},
      {"no end of the poses", "POSELIBRARY6 1 0 0 0 1\nN\n</skeleton>\n0 0\nUp\n" + record(0, 1),
       msg::kDataError},
      {"no poses", "POSELIBRARY6 0 0 0 0 0\nN\n</skeleton>\n</pose>\n</subset>\n", msg::kNoData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPoseLibrary lib;
    // Filled first, so that a refused load can be told from one that emptied the library.
    lib.create(skeletons, "Kept.psl");
    EXPECT_STREQ(lib.loadBytes("C:\\new.psl", bytesOf(c.text), {}, skeletons), c.message);
    if (std::strcmp(c.message, msg::kNotLibrary) == 0) {
      EXPECT_EQ(lib.displayName(), "Kept");  // the library stays as it was
      EXPECT_EQ(lib.poseCount(), 3);
    } else {
      // The path is already that of the new file although its data was bad.
      EXPECT_EQ(lib.path(), "C:\\new.psl");
    }
  }
  // Unlike loadBytes, load goes to the disk, so an absent file has a message of its own.
  EXPECT_STREQ(library.load((folder / "absent.psl").string(), skeletons), msg::kNotFound);
}

TEST_F(PoseLibraryTest, CommentsAreWrittenInLinesOfFifty) {
  library.create(skeletons, nullptr);
  std::string comment;
  for (int i = 0; i < 120; ++i) comment += char('a' + i % 26);
  comment[50] = ' ';  // a line may begin with a blank
  library.addPose("Long", *library.pose(0), 0, comment.c_str());
  const std::string text = saved(library);
  // 120 characters become lines of 50, 50 and 20. The number 120 after the picture id tells the
  // reader how many characters to join, which is how the line breaks are kept out of the comment.
  // The second line begins with a blank, which would be lost if lines were trimmed.
  EXPECT_NE(text.find("\n" + std::to_string(library.imageId(3)) + " 120\n" + comment.substr(0, 50) +
                      "\n" + comment.substr(50, 50) + "\n" + comment.substr(100) + "\nLong\n"),
            std::string::npos)
      << text;
  TPoseLibrary back;
  ASSERT_EQ(back.load((folder / "out.psl").string(), skeletons), nullptr);
  EXPECT_EQ(back.comment(back.findPose("Long", 0)), comment);
}

TEST_F(PoseLibraryTest, ALoneDefaultPoseDoesNotKeepItsSkeletonInTheFile) {
  library.create(skeletons, nullptr);
  TPose pose = *library.pose(0);
  library.addPose("Stand", pose, 0, nullptr);
  // The "x" stands for the slot digit, which addSubset fills in: the mask reads back as "000111".
  library.addSubset("Arms", "x00111", 0);
  const std::string text = saved(library);
  // Three poses remain, the two human defaults and "Stand". The six subset entries are "All" for
  // adult and child and "Arms", two each. No skeleton is named, and the next picture id is 4 since
  // 0 to 3 were given out.
  EXPECT_EQ(text.substr(0, text.find('\n')), "POSELIBRARY6 3 6 0 0 4");
  EXPECT_EQ(text.find("cat-skeleton"), std::string::npos);

  TPoseLibrary back;
  ASSERT_EQ(back.load((folder / "out.psl").string(), skeletons), nullptr);
  // Loading registers the cat anew, which gives it back its default pose and its name.
  EXPECT_EQ(poseNames(back, 2), std::vector<std::string>{"Default"});
  EXPECT_EQ(back.skeletonNameCount(), 1);
  EXPECT_STREQ(back.subsetMask(back.subsetIndex("Arms", 0)), "000111");

  // With a second pose the skeleton stays, and a later one moves down into the free slot.
  TSkeletonList four;
  loadTestSkeletons(four);
  const std::string dog = skeletonText({{"DROOT", "NULL"}}, false);
  ASSERT_EQ(
      four.loadTextSkeleton("\\GameData\\dog-skeleton.cmx",
                            reinterpret_cast<const uint8_t*>(dog.data()), dog.size(), nullptr),
      nullptr);
  TPoseLibrary lib;
  lib.create(four, nullptr);
  lib.addPose("Bark", *lib.pose(3), 3, nullptr);
  lib.addSubset("Head", "x1", 3);
  const std::string dogText = saved(lib, "dog.psl");
  EXPECT_NE(dogText.find("\n</skeleton>"), std::string::npos);
  EXPECT_EQ(dogText.find("cat-skeleton"), std::string::npos);
  EXPECT_NE(dogText.find("\ndog-skeleton\n</skeleton>\n"), std::string::npos);
  // The dog had slot 3 in memory. The cat is left out, so the dog is written with slot 2, and the
  // pose's "Time" line and the subset's first digit have to be rewritten with it.
  EXPECT_NE(dogText.find("Bark\nTime 2 1\n"), std::string::npos);
  EXPECT_NE(dogText.find("Head\n21\n"), std::string::npos);
  TPoseLibrary dogBack;
  ASSERT_EQ(dogBack.load((folder / "dog.psl").string(), four), nullptr);
  // The file gives slot 2 to the dog, and the cat, which the file does not name, is registered
  // after it in slot 3. Slots therefore need not follow the order of the skeleton list.
  EXPECT_EQ(dogBack.slotOf(3), 2);
  EXPECT_EQ(dogBack.slotOf(2), 3);
  EXPECT_EQ(poseNames(dogBack, 3), (std::vector<std::string>{"Default", "Bark"}));
  EXPECT_EQ(poseNames(dogBack, 2), std::vector<std::string>{"Default"});
}

TEST_F(PoseLibraryTest, DeletesAndTheirUndo) {
  library.create(skeletons, nullptr);
  for (const char* name : {"A", "B", "C"}) library.addSubset(name, "x1", 0);
  const int a = library.subsetIndex("A", 0), b = library.subsetIndex("B", 0);
  // Deleted entries keep their place, so `b` still points at "B" after "A" is gone, and an undo
  // returns each to its old index.
  library.deleteSubset(a);
  library.deleteSubset(b);
  EXPECT_EQ(library.subsetIndex("A", 0), -1);
  // With false only the latest delete is undone, with true those still outstanding, here "A" and
  // "C".
  library.undoSubsetDeletes(false);
  EXPECT_EQ(library.subsetIndex("A", 0), -1);
  EXPECT_EQ(library.subsetIndex("B", 0), b);
  library.deleteSubset(library.subsetIndex("C", 0));
  library.undoSubsetDeletes(true);
  EXPECT_EQ(library.subsetIndex("A", 0), a);
  EXPECT_GE(library.subsetIndex("C", 0), 0);

  library.addPose("P", *library.pose(0), 0, nullptr);
  library.addPose("Q", *library.pose(0), 0, nullptr);
  library.deletePose(3);
  // Index 4 is still "Q", since deleting pose 3 moves nothing down.
  library.deletePose(4);
  EXPECT_EQ(poseNames(library, 0), std::vector<std::string>{"Default"});
  // A save leaves deleted poses out of the file but keeps them in memory, so the undo below still
  // finds them.
  EXPECT_EQ(saved(library).find("\nQ\n"), std::string::npos);
  library.undoPoseDeletes(false);
  EXPECT_EQ(poseNames(library, 0), (std::vector<std::string>{"Default", "Q"}));
  library.undoPoseDeletes(true);
  EXPECT_EQ(poseNames(library, 0), (std::vector<std::string>{"Default", "P", "Q"}));
}

TEST_F(PoseLibraryTest, WhatSaveWritesReadsBackTheSame) {
  library.create(skeletons, nullptr);
  TPose pose;
  skeletons.restPose(1, pose);
  pose.setRotation(4, {0.5f, 0.5f, 0.5f, 0.5f});
  pose.setTranslation(0, {0.25f, 1.5f, -2});
  // Morph weights have no place in the file; the loaded poses are expected to have none.
  pose.setMorphWeight(3, 0.5f);
  library.addPose("Kid wave", pose, 1, "a comment");
  library.addPose("Cat sit", *library.pose(2), 2, nullptr);
  library.addSubset("Head only", "x0000001", 1);
  ASSERT_TRUE(library.save((folder / "a.psl").string().c_str()) == nullptr);
  const TPoseImage picture = pictureOf(20, 10, [](int i, int j) { return i * 100 + j; });
  // storeImage writes to the picture file at once and gives the pose a new picture id. The text on
  // disk still has the old id until the next save, so without that save the loaded library would
  // not find the picture.
  ASSERT_TRUE(library.storeImage(3, picture));
  ASSERT_EQ(library.save(nullptr), nullptr);

  TPoseLibrary back;
  ASSERT_EQ(back.load((folder / "a.psl").string(), skeletons), nullptr);
  EXPECT_EQ(back.poseCount(), library.poseCount());
  for (int i = 0; i < library.poseCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(back.poseName(i), library.poseName(i));
    EXPECT_STREQ(back.comment(i), library.comment(i));
    EXPECT_EQ(back.imageId(i), library.imageId(i));
    const TPose& p = *library.pose(i);
    const TPose& q = *back.pose(i);
    EXPECT_EQ(q.owner[0], p.owner[0]);
    EXPECT_EQ(q.boneCount(), p.boneCount());
    EXPECT_TRUE(q.morphs().empty());
    for (int b = 0; b < p.boneCount(); ++b) EXPECT_FLOAT_EQ(q.rotation(b).w, p.rotation(b).w);
    EXPECT_FLOAT_EQ(q.translation(0).z, p.translation(0).z);
  }
  for (int k = 0; k < library.subsetEntries(); ++k)
    EXPECT_STREQ(back.subsetEntry(k), library.subsetEntry(k));
  EXPECT_EQ(back.nextImageId(), library.nextImageId());
  TPoseImage image;
  ASSERT_TRUE(back.loadImage(3, image));
  EXPECT_EQ(image.pixels, picture.pixels);
  // A pose without a picture fails and also clears `valid`, so the picture loaded just before into
  // the same image cannot pass for this one's.
  EXPECT_FALSE(back.loadImage(4, image));
  EXPECT_FALSE(image.valid);
  // Saving what was loaded writes the same file again.
  const std::string first = readAll(folder / "a.psl");
  // Equal bytes show that loading loses nothing and that defaults, ids and slots settle after one
  // save.
  ASSERT_EQ(back.save(nullptr), nullptr);
  EXPECT_EQ(readAll(folder / "a.psl"), first);
}

TEST_F(PoseLibraryTest, PicturesGoWithASaveToAnotherFile) {
  library.create(skeletons, nullptr);
  library.addPose("One", *library.pose(0), 0, nullptr);
  library.addPose("Two", *library.pose(0), 0, nullptr);
  ASSERT_EQ(library.save((folder / "Poses.psl").string().c_str()), nullptr);
  EXPECT_EQ(library.displayName(), "Poses");
  const TPoseImage first = pictureOf(8, 8, [](int i, int) { return i; });
  const TPoseImage second = pictureOf(8, 8, [](int, int j) { return j; });
  ASSERT_TRUE(library.storeImage(3, first));
  ASSERT_TRUE(library.storeImage(4, second));
  ASSERT_TRUE(library.storeImage(4, first));  // the second picture is now unused
  EXPECT_TRUE(library.pictures().unused);
  // Replacing a picture appends a new record and leaves the old one in the file, so two poses have
  // three records.
  EXPECT_EQ(library.pictures().entries().size(), 3u);

  // "poses.psl" is another file on a case-sensitive file system (where case is not told apart,
  // "Other.psl" is): the pictures in use go to its picture file, the unused one stays behind.
  const char* otherName = fs::exists(folder / "POSES.PSL") ? "Other.psl" : "poses.psl";
  ASSERT_EQ(library.save((folder / otherName).string().c_str()), nullptr);
  EXPECT_EQ(library.path(), (folder / otherName).string());
  EXPECT_EQ(library.pictures().entries().size(), 2u);
  EXPECT_FALSE(library.pictures().unused);
  TPoseLibrary back;
  ASSERT_EQ(back.load((folder / otherName).string(), skeletons), nullptr);
  TPoseImage image;
  // Both poses now show the first picture, as "Two" was given it last; the second was the one left
  // behind.
  ASSERT_TRUE(back.loadImage(back.findPose("Two", 0), image));
  EXPECT_EQ(image.pixels, first.pixels);
  ASSERT_TRUE(back.loadImage(back.findPose("One", 0), image));
  EXPECT_EQ(image.pixels, first.pixels);

  // Storing into a picture file with unused pictures compacts it first.
  const uintmax_t before = fs::file_size(folder / "Poses.psi");
  TPoseLibrary old;
  ASSERT_EQ(old.load((folder / "Poses.psl").string(), skeletons), nullptr);
  EXPECT_TRUE(old.pictures().unused);  // the pictures were stored, the library not saved
  ASSERT_TRUE(old.storeImage(3, second));
  EXPECT_FALSE(old.pictures().unused);
  // This text was saved before the pictures were stored, so its ids match none of the three
  // records. Compacting drops them all and only the new picture is left.
  EXPECT_EQ(old.pictures().entries().size(), 1u);
  EXPECT_LT(fs::file_size(folder / "Poses.psi"), before);
  ASSERT_TRUE(old.loadImage(3, image));
  EXPECT_EQ(image.pixels, second.pixels);
}

TEST_F(PoseLibraryTest, ALibraryNeverSavedKeepsItsPicturesForItsFirstSave) {
  library.create(skeletons, nullptr);
  library.addPose("New", *library.pose(0), 0, nullptr);
  const TPoseImage picture = pictureOf(16, 12, [](int i, int j) { return i * 16 + j; });
  // There is no picture file yet, so the picture is held by the library and has to be readable
  // from there.
  ASSERT_TRUE(library.storeImage(3, picture));
  TPoseImage image;
  ASSERT_TRUE(library.loadImage(3, image));
  EXPECT_EQ(image.pixels, picture.pixels);
  ASSERT_EQ(library.save((folder / "first.psl").string().c_str()), nullptr);
  TPoseLibrary back;
  ASSERT_EQ(back.load((folder / "first.psl").string(), skeletons), nullptr);
  ASSERT_TRUE(back.loadImage(back.findPose("New", 0), image));
  EXPECT_EQ(image.pixels, picture.pixels);
  EXPECT_FALSE(back.pictures().unused);
}

TEST_F(PoseLibraryTest, AFailedSaveLeavesBothOldFilesWhole) {
  library.create(skeletons, nullptr);
  library.addPose("Keep", *library.pose(0), 0, nullptr);
  const fs::path target = folder / "target.psl";
  ASSERT_EQ(library.save(target.string().c_str()), nullptr);
  ASSERT_TRUE(library.storeImage(3, pictureOf(4, 4, [](int i, int j) { return i ^ j; })));
  const std::string oldText = readAll(target), oldPictures = readAll(folder / "target.psi");

  TPoseLibrary other;
  other.create(skeletons, nullptr);
  other.addPose("Other", *other.pose(1), 1, "x");
  ASSERT_EQ(other.save((folder / "other.psl").string().c_str()), nullptr);
  ASSERT_TRUE(other.storeImage(3, pictureOf(6, 2, [](int i, int) { return i; })));
  const std::string otherText = readAll(folder / "other.psl");
  for (const platform::TSaveStep failing :
       {platform::TSaveStep::kFinish, platform::TSaveStep::kReplace}) {
    for (size_t file = 0; file < 2; ++file) {
      SCOPED_TRACE(testing::Message() << int(failing) << " " << file);
      // Returning false makes that step fail for that file. Two steps and two files give four
      // runs, among them the one where the first file is already replaced when the second fails
      // and has to be put back.
      platform::TMultiFileSave::testHook = [&](platform::TSaveStep step, size_t at) {
        return !(step == failing && at == file);
      };
      EXPECT_STREQ(other.save(target.string().c_str()), msg::kSaveOpen);
      // The hook is static and would also break later saves, so it is cleared before anything is
      // checked.
      platform::TMultiFileSave::testHook = nullptr;
      EXPECT_EQ(readAll(target), oldText);
      EXPECT_EQ(readAll(folder / "target.psi"), oldPictures);
      // A failed save must not move the library to the new path or mark it as saved, or the user's
      // changes would seem to be on disk.
      EXPECT_EQ(other.path(), (folder / "other.psl").string());
      EXPECT_TRUE(other.modified());
    }
  }
  EXPECT_EQ(readAll(folder / "other.psl"), otherText);

#if !defined(_WIN32)
  // A write that stops half-way, as on a full disk (a file size limit, POSIX only).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 600 bytes returns an error instead of ending the process,
    // so the save can clean up and report it.
    rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool failed = other.save(target.string().c_str()) != nullptr;
    // _exit skips the fixture's teardown, which would remove the folder the parent still needs.
    // The exit code is the child's only way to report.
    _exit(failed && readAll(target) == oldText && readAll(folder / "target.psi") == oldPictures
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
  EXPECT_EQ(library.load(target.string(), skeletons), nullptr);
  // The cat's lone default pose was not written, so "Keep" follows the two human defaults at index
  // 2; before the save it was at 3.
  EXPECT_EQ(library.findPose("Keep", 0), 2);
}

TEST_F(PoseLibraryTest, ASaveKilledAtAnyStepIsWholeAtTheNextLoad) {
  library.create(skeletons, nullptr);
  library.addPose("Keep", *library.pose(0), 0, nullptr);
  const fs::path target = folder / "target.psl";
  ASSERT_EQ(library.save(target.string().c_str()), nullptr);
  ASSERT_TRUE(library.storeImage(3, pictureOf(4, 4, [](int i, int j) { return i ^ j; })));
  // Saved again so that the text holds the id of the picture just stored.
  ASSERT_EQ(library.save(nullptr), nullptr);
  TPoseLibrary other;
  other.create(skeletons, nullptr);
  other.addPose("Other", *other.pose(1), 1, "x");
  ASSERT_EQ(other.save((folder / "other.psl").string().c_str()), nullptr);
  ASSERT_TRUE(other.storeImage(3, pictureOf(6, 2, [](int i, int) { return i; })));
  ASSERT_EQ(other.save(nullptr), nullptr);
  // The other library saved over this one: its text and its pictures together.
  expectWholeAfterEveryKill(
      {(folder / "target.psi").string(), target.string()},
      [&] {
        // A fresh copy is loaded for each run, so a save begins from the same state and `other` is
        // not changed.
        TPoseLibrary copy;
        copy.load((folder / "other.psl").string(), skeletons);
        copy.save(target.string().c_str());
      },
      [&] {
        TPoseLibrary loaded;
        EXPECT_EQ(loaded.load(target.string(), skeletons), nullptr);
        // The library's own picture, never the other library's.
        std::vector<int> widths;
        for (int i = 0; i < loaded.poseCount(); ++i) {
          TPoseImage image;
          if (loaded.loadImage(i, image)) widths.push_back(image.width);
        }
        // Exactly one picture must load, and its width tells whose it is: 4 belongs to "Keep", 6
        // to "Other". A text from one library beside pictures from the other gives the wrong width
        // or none.
        EXPECT_EQ(widths, std::vector<int>{loaded.findPose("Keep", 0) >= 0 ? 4 : 6});
      });
}

TEST_F(PoseLibraryTest, APictureFileThatCannotBeReadIsReportedAndNeverDropped) {
  library.create(skeletons, nullptr);
  library.addPose("Keep", *library.pose(0), 0, nullptr);
  const fs::path target = folder / "lib.psl", pictures = folder / "lib.psi";
  ASSERT_EQ(library.save(target.string().c_str()), nullptr);
  ASSERT_TRUE(library.storeImage(3, pictureOf(4, 4, [](int i, int j) { return i ^ j; })));
  const std::string good = readAll(pictures);
  struct TCase {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<TCase> cases = {
      {"damaged after its first record",
       [&] {
         std::ofstream(pictures, std::ios::binary | std::ios::app) << std::string(40, '\x7f');
       }},
      {"cut short", [&] { fs::resize_file(pictures, good.size() - 3); }},
      {"a folder",
       [&] {
         fs::remove(pictures);
         fs::create_directories(pictures);
       }},
      {"padded far past what the library can use",
       [&] { fs::resize_file(pictures, uint64_t{250} << 20); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because an earlier case can have left a folder where the file belongs.
    fs::remove_all(pictures);
    std::ofstream(pictures, std::ios::binary) << good;
    c.spoil();
    const std::string spoiled = fs::is_regular_file(pictures) ? readAll(pictures) : "<folder>";
    TPoseLibrary loaded;
    // The message is a warning here: the poses are loaded and usable, and only the pictures are
    // incomplete.
    EXPECT_STREQ(loaded.load(target.string(), skeletons), msg::kPicturesUnreadable);
    EXPECT_TRUE(loaded.picturesIncomplete());
    EXPECT_GE(loaded.findPose("Keep", 0), 0);  // the poses are there
    // Saved in place, to another library, or given a new picture: the pictures stay as they were.
    EXPECT_EQ(loaded.save(nullptr), nullptr);
    // Storing could compact the file and so drop records that could not be read; it is refused.
    EXPECT_FALSE(loaded.storeImage(0, pictureOf(2, 2, [](int, int) { return 1; })));
    const char* elsewhere = loaded.save((folder / "copy.psl").string().c_str());
    // A picture file that is only damaged is copied byte for byte, damage included. A folder
    // cannot be copied, so the whole save fails and no text is left without its pictures.
    if (fs::is_regular_file(pictures)) {
      EXPECT_EQ(elsewhere, nullptr);
      EXPECT_EQ(readAll(folder / "copy.psi"), spoiled);
    } else {
      EXPECT_STREQ(elsewhere, msg::kSavePictures);
      EXPECT_FALSE(fs::exists(folder / "copy.psl"));
    }
    EXPECT_EQ(fs::is_regular_file(pictures) ? readAll(pictures) : "<folder>", spoiled);
    // Removed so that the next case cannot pass on this one's copy.
    fs::remove(folder / "copy.psl");
    fs::remove(folder / "copy.psi");
  }
  // A library of many megabytes is too large for a pose library, not missing.
  const fs::path huge = folder / "huge.psl";
  std::ofstream(huge, std::ios::binary) << "POSELIBRARY6 1 0 0 0 0\n";
  // The header comes first so that size is the only objection. 3 << 30 does not fit a 32-bit int,
  // so the shift is done in 64 bits.
  fs::resize_file(huge, uint64_t{3} << 30);
  TPoseLibrary large;
  EXPECT_STREQ(large.load(huge.string(), skeletons), msg::kTooLarge);
}

TEST_F(PoseLibraryTest, APictureThatCannotBeAppendedLeavesTheTableAndTheFile) {
  library.create(skeletons, nullptr);
  ASSERT_EQ(library.save((folder / "p.psl").string().c_str()), nullptr);
  ASSERT_TRUE(library.storeImage(0, pictureOf(9, 9, [](int i, int j) { return i * j; })));
  const std::string before = readAll(folder / "p.psi");
#if defined(_WIN32)
  GTEST_SKIP() << "needs a file size limit (setrlimit), which Windows has not";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes past a few more bytes fail, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Twenty more bytes hold the 14-byte header and a little of the data, so the append starts and
    // then fails part-way.
    rlimit limit{before.size() + 20, before.size() + 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t id = library.imageId(1);
    const bool stored = library.storeImage(1, pictureOf(9, 9, [](int i, int j) { return i ^ j; }));
    // The half-written record must be cut off again, and the pose keeps its old picture id, as a
    // new one would point at nothing.
    const bool same = library.pictures().entries().size() == 1 && library.imageId(1) == id &&
                      readAll(folder / "p.psi") == before;
    _exit(!stored && same ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

TEST_F(PoseLibraryTest, EveryLinePrefixOfALibraryFailsCleanly) {
  library.create(skeletons, nullptr);
  library.addPose("Wave", *library.pose(0), 0, std::string(70, 'c').c_str());
  library.addPose("Purr", *library.pose(2), 2, nullptr);
  library.addSubset("Arms", "x011", 0);
  const std::string text = saved(library);
  // `end` steps from one line start to the next, beginning with the empty text; the longest prefix
  // lacks only the last line. The text must end in a newline: otherwise find gives npos, npos + 1
  // wraps to 0, and the loop starts over.
  for (size_t end = 0; end < text.size(); end = text.find('\n', end) + 1) {
    TPoseLibrary lib;
    const char* message = lib.loadBytes("p.psl", bytesOf(text.substr(0, end)), {}, skeletons);
    ASSERT_NE(message, nullptr) << end;
  }
  TPoseLibrary whole;
  EXPECT_EQ(whole.loadBytes("p.psl", bytesOf(text), {}, skeletons), nullptr);
}

TEST(PoseLibraryWorld, TheWorldRegistersItsSkeletonsWithTheFirstLibrary) {
  TWorld world;
  for (const TPoseLibrary& lib : world.poseLibraries) EXPECT_EQ(lib.poseCount(), 0);
  TSkeletonList& list = world.skeletons;
  loadTestSkeletons(list, false);
  EXPECT_EQ(world.poseLibraries[0].poseCount(), 0);  // loaded without a registrar
  const std::string cat = skeletonText({{"CROOT", "NULL"}}, false);
  // Passing the current library as registrar is what gives it the skeleton; the two loaded with a
  // null registrar left it empty.
  ASSERT_EQ(list.loadTextSkeleton("cat.cmx", reinterpret_cast<const uint8_t*>(cat.data()),
                                  cat.size(), world.currentPoseLibrary()),
            nullptr);
  EXPECT_EQ(world.poseLibraries[0].poseName(0, 2), std::string("Default"));
  EXPECT_EQ(world.context.poseLibrary, &world.poseLibraries[0]);
  // The context has to follow the current library, and newPoseLibrary fills that one: three
  // skeletons, three default poses.
  world.setCurrentLibrary(2);
  world.newPoseLibrary(nullptr);
  EXPECT_EQ(world.context.poseLibrary, &world.poseLibraries[2]);
  EXPECT_EQ(world.poseLibraries[2].poseCount(), 3);
}

}  // namespace
