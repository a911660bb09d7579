/*
 * Checks that a skill's header reads correctly from text and binary containers: its names, the
 * path of its .cfp file, its frame count and the joints that translate or rotate. Text containers
 * are built in memory, often with one line replaced by index, and a null message means success.
 * The tokenizer-based reader near the end is a second implementation of the text format. A seeded
 * fuzz loop holds both the direct text reader and the two-step one (parse, then resolve joints) to
 * its results, including what is left in the header after an error.
 */
#include "animation/SkillHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "Builders.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"

namespace {

using namespace testing_builders;

// googletest makes a new fixture for each test, so a skeleton added by one test is not seen by the
// others. The expected joint numbers rely on ROOT being bone 0 and PELVIS bone 1.
class SkillHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { skeleton = addSkeleton(skeletons, "adult", boneNames(6)); }
  TSkeletonList skeletons;
  int skeleton = -1;
};

// Bone name, has-translation flag, has-rotation flag. The rows cover both flags set, rotation
// alone, a bone the skeleton lacks, and a flag that is neither 0 nor 1.
const std::vector<TextMotion> kMotions = {
    {"ROOT", 1, 1}, {"PELVIS", 0, 1}, {"TAIL", 1, 1}, {"HEAD", 2, 0}};

TEST_F(SkillHeaderTest, TextHeaderWithJointsOfTheSkeleton) {
  const std::string text = buildCmx("a2o-stand", "xskill-a2o-stand", 30, kMotions);
  TSkillHeader header;
  ASSERT_EQ(
      readSkillHeaderText("C:\\Game\\Anim\\a2o.cmx", toBytes(text), skeletons, skeleton, header),
      nullptr);
  EXPECT_EQ(header.skillName, "a2o-stand");
  EXPECT_EQ(header.animationName, "xskill-a2o-stand");
  // The folder comes from the container's path and the file name from the animation name, not from
  // a2o.cmx.
  EXPECT_EQ(header.cfpPath, "C:\\Game\\Anim\\xskill-a2o-stand.cfp");
  EXPECT_EQ(header.frames, 30);
  // TAIL is not a bone of the skeleton; HEAD's has-translation line holds 2, not 1.
  EXPECT_EQ(header.translated, (std::vector<uint8_t>{0, 255}));
  // The lists follow motion order and hold just the motions whose flag is 1, so TAIL is entry 1
  // above but entry 2 here. An unknown bone keeps its place as 255 instead of being dropped.
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(header.skeleton, skeleton);
}

TEST_F(SkillHeaderTest, BlankLinesAnywhereReadAsAbsent) {
  const std::string plain = buildCmx("s", "xskill-s", 5, kMotions, "\n");
  // Each line ends in a carriage return and is followed by a line with a space, one with a tab and
  // an empty one.
  const std::string spaced = buildCmx("s", "xskill-s", 5, kMotions, "\r\n \n\t\n\n");
  TSkillHeader a, b;
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(plain), skeletons, skeleton, a), nullptr);
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(spaced), skeletons, skeleton, b), nullptr);
  EXPECT_EQ(a.translated, b.translated);
  EXPECT_EQ(a.rotated, b.rotated);
  EXPECT_EQ(b.frames, 5);
  EXPECT_EQ(b.cfpPath, "xskill-s.cfp");
}

// Replaces the n-th line (from 0) of a container's text.
std::string withLine(const std::string& text, int n, const std::string& replacement) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The text has to end in a newline. Without one, find would give npos, end + 1 would wrap to 0
  // and the loop would start over.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A replacement may itself contain newlines; the lines after it then have higher numbers in the
  // result.
  lines[static_cast<size_t>(n)] = replacement;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST_F(SkillHeaderTest, TextFailures) {
  const std::string good = buildCmx("s", "xskill-s", 10, {{"ROOT", 1, 1}, {"PELVIS", 0, 1}}, "\n");
  // Lines count from 0: 2 to 4 hold the skeleton, suit and skill counts, 5 and 6 the names, 11 the
  // rotation count and 12 the motion count. A motion without time props takes nine lines, so the
  // first one runs from 13 to 21, with its frame count on 14 and its time props flag on 21.
  struct Case {
    int line;
    std::string replacement;
    const char* message;
  } cases[] = {
      {2, "1", "Unexpected Skeleton"},
      {3, "2", "Unexpected Suit"},
      {4, "0", "Multiple skills"},
      {4, "2", "Multiple skills"},
      {5, "two names", "Unexpected data"},
      {6, "xskill-s extra", "Unexpected data"},
      {11, "20 1", "Unexpected data"},
      {12, "2 2", "Unexpected data"},
      {14, "11", "Unexpected length"},
      {11, "21", "Unexpected length"},  // 21 / 2 = 10 ... fine for motion 0
      {20, "1", "Unknown set"},
      {16, "1 0", "Unexpected data"},
      // The blank is skipped: "PELVIS" is taken as the time props line, and the next
      // motion's frame line is then its duration.
      {21, "", "Unexpected length"},
  };
  for (const Case& c : cases) {
    TSkillHeader header;
    const std::string text = withLine(good, c.line, c.replacement);
    const char* message = readSkillHeaderText("a.cmx", toBytes(text), skeletons, skeleton, header);
    // The one row that succeeds: the quotient still equals the 10 frames that both motions state,
    // so its message is not compared.
    if (c.line == 11 && c.replacement == "21") {
      EXPECT_EQ(message, nullptr);  // 21 / 2 rounds down to 10
      EXPECT_EQ(header.frames, 10);
      continue;
    }
    EXPECT_STREQ(message, c.message) << c.line << " " << c.replacement;
  }
}

TEST_F(SkillHeaderTest, RotationCountNotAMultipleRoundsDownThenFails) {
  // 3 motions of 10 frames declared with R = 32: F = 10 passes; R = 29 gives F = 9, which
  // the first motion's frame line (10) contradicts.
  std::string text = buildCmx("s", "xskill-s", 10, {{"A"}, {"B"}, {"C"}}, "\n");
  TSkillHeader header;
  EXPECT_EQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 11, "32")), skeletons, skeleton, header),
      nullptr);
  EXPECT_STREQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 11, "29")), skeletons, skeleton, header),
      "Unexpected length");
}

TEST_F(SkillHeaderTest, TimePropsAreSkippedAndCounted) {
  std::string text = buildCmx("s", "xskill-s", 2, {{"ROOT", 1, 1}}, "\n");
  text = withLine(text, 21, "1\n2\n1\n2\n3\n4\n5\n6\n7\n8");
  TSkillHeader header;
  EXPECT_EQ(readSkillHeaderText("a.cmx", toBytes(text), skeletons, skeleton, header), nullptr);
  // 99 props would need 396 lines, which the text does not have. The 2000000000 below needs
  // 8000000000, a number that does not fit in 32 bits.
  EXPECT_STREQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 22, "99")), skeletons, skeleton, header),
      "Unexpected EOF");
  EXPECT_STREQ(readSkillHeaderText("a.cmx", toBytes(withLine(text, 22, "2000000000")), skeletons,
                                   skeleton, header),
               "Unexpected EOF");
}

TEST_F(SkillHeaderTest, TruncatedTextEndsEarly) {
  const std::string text = buildCmx("s", "xskill-s", 3, {{"ROOT", 1, 1}, {"HEAD", 0, 1}}, "\n");
  // Cut at every line end but the last: the reader meets the end of the file early.
  for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
    TSkillHeader header;
    const std::string prefix = text.substr(0, end + 1);
    EXPECT_STREQ(readSkillHeaderText("a.cmx", toBytes(prefix), skeletons, skeleton, header),
                 "Unexpected EOF")
        << end;
  }
  TSkillHeader header;
  std::string hugeMotions = withLine(text, 12, "2000000000");
  EXPECT_STREQ(readSkillHeaderText("a.cmx", toBytes(hugeMotions), skeletons, skeleton, header),
               "Unexpected EOF");
  EXPECT_STREQ(readSkillHeaderText("/nonexistent/tavorin/a.cmx", skeletons, skeleton, header),
               "Failed to open file");
}

TEST_F(SkillHeaderTest, NoMotionsMeansNoFrames) {
  std::string text = buildCmx("s", "xskill-s", 3, {}, "\n");
  TSkillHeader header;
  // A motion count of zero or less is no error: the frame count becomes 0 and no motion is read.
  ASSERT_EQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 12, "-4")), skeletons, skeleton, header),
      nullptr);
  EXPECT_EQ(header.frames, 0);
}

TEST_F(SkillHeaderTest, RealSuitFilesAreRefused) {
  const std::filesystem::path folder =
      std::filesystem::path(TAVORIN_SAMPLES_DIR) / "ts1" / "cmx-suits";
  if (std::string(TAVORIN_SAMPLES_DIR).empty() || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "no sample files";
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    TSkillHeader header;
    EXPECT_STREQ(readSkillHeaderText(entry.path().string(), skeletons, skeleton, header),
                 "Unexpected Suit")
        << entry.path();
    ++files;
  }
  // Keeps the test from passing on an empty or partly filled folder, where the loop would check
  // too little.
  EXPECT_EQ(files, 9);
}

TEST_F(SkillHeaderTest, BinaryHeader) {
  ContainerSpec c;
  // Comes before the wanted skill, so a reader that ignored the index 1 passed below would return
  // the wrong names.
  SkillSpec other{"other", "xskill-other", {}, {}};
  SkillSpec skill{"a2o-wave", "xskill-a2o-wave", {}, {}};
  for (const char* bone : {"ROOT", "PELVIS", "WING", "HEAD"}) {
    MotionSpec m;
    m.bone = bone;
    m.frames = 40;
    m.hasTranslation = std::string(bone) == "ROOT" || std::string(bone) == "WING";
    m.hasRotation = std::string(bone) != "HEAD" ? 1 : 0;
    skill.motions.push_back(m);
  }
  c.skills = {other, skill};
  TSkillHeader header;
  ASSERT_EQ(readSkillHeaderBinary("/games/anims/adult.cmx.bcf", buildBcf(c), 1, skeletons, skeleton,
                                  header),
            nullptr);
  EXPECT_EQ(header.skillName, "a2o-wave");
  EXPECT_EQ(header.cfpPath, "/games/anims/xskill-a2o-wave.cfp");
  EXPECT_EQ(header.frames, 40);
  EXPECT_EQ(header.translated, (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 255}));

  // Motion 3 is HEAD, which neither translates nor rotates, yet its frame count must still match
  // the 40 of the others.
  c.skills[1].motions[3].frames = 7;
  EXPECT_STREQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 1, skeletons, skeleton, header),
               "Unexpected number of frames (7 not 40)");
  EXPECT_STREQ(readSkillHeaderBinary("/nonexistent/a.cmx.bcf", 0, skeletons, skeleton, header),
               "Failed to open file");
}

TEST_F(SkillHeaderTest, ChooserGivesTheSkeletonBeforeJointsAreLookedUp) {
  // TAIL is bone 0 and ROOT bone 1 here, while the fixture's skeleton lacks TAIL and has ROOT as
  // 0, so a lookup in the wrong skeleton shows in the joints.
  const int other = addSkeleton(skeletons, "kat", {"TAIL", "ROOT"});
  std::string seen;
  // Recording the name proves that it is already in the header when the chooser is asked.
  TSkeletonChooser choose = [&](const TSkillHeader& h) {
    seen = h.animationName;
    return other;
  };
  TSkillHeader header;
  const std::string text = buildCmx("s", "xskill-k2o-s", 3, {{"TAIL", 1, 1}});
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(text), skeletons, -1, header, choose), nullptr);
  EXPECT_EQ(seen, "xskill-k2o-s");
  EXPECT_EQ(header.skeleton, other);
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0}));

  ContainerSpec c;
  c.skills = {SkillSpec{"s", "xskill-k2o-b", {MotionSpec{"ROOT", 3, 0, 1, {}, {}, false, {}}}, {}}};
  ASSERT_EQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 0, skeletons, -1, header, choose),
            nullptr);
  EXPECT_EQ(seen, "xskill-k2o-b");
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{1}));
  // Without a chooser and without a skeleton every joint is unknown.
  ASSERT_EQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 0, skeletons, -1, header), nullptr);
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{255}));
}

// The text header as read line by line through the tokenizer, which every other text format
// uses: the reader must give the same header and message for any bytes.
const char* tokenizedTextHeader(std::span<const uint8_t> bytes, const TSkeletonList& skeletons,
                                int skeleton, TSkillHeader& header,
                                const TSkeletonChooser& choose) {
  header = TSkillHeader{};
  TByteCursor text(bytes);
  TTokenLine line;
  auto next = [&] { return line.readNonEmptyLine(text, ' ') > 0; };
  auto one = [&]() -> const char* {
    if (!next()) return skill_messages::kEof;
    return line.tokenCount() == 1 ? nullptr : skill_messages::kData;
  };
  // Looks at the line last read, so it must follow the next or one call that fetched the line.
  auto value = [&] { return line.tokenInt(0); };
// A macro, because the return has to leave the whole function, which a lambda could not do. The
// do-while makes it one statement, as the unbraced loop over the time props needs.
#define ONE()                            \
  do {                                   \
    if (const char* m = one()) return m; \
  } while (0)
  // The first two lines are skipped and the third is the skeleton count. The three counts may
  // carry extra tokens, since they are fetched with next and not with one.
  if (!next() || !next() || !next()) return skill_messages::kEof;
  if (value() != 0) return skill_messages::kSkeleton;
  if (!next()) return skill_messages::kEof;
  if (value() != 0) return skill_messages::kSuit;
  if (!next()) return skill_messages::kEof;
  if (value() != 1) return skill_messages::kSkills;
  ONE();
  header.skillName = line.token(0);
  ONE();
  header.animationName = line.token(0);
  header.cfpPath = cfpPathFor("a.cmx", header.animationName);
  // The chooser may pick by name, so it runs after the names are set, and before the first bone
  // lookup. On an error the header keeps what was filled in so far, which the fuzz test compares
  // too, so the order of steps is part of the result.
  if (skeleton < 0 && choose) skeleton = choose(header);
  header.skeleton = skeleton;
  if (!next() || !next() || !next()) return skill_messages::kEof;
  ONE();
  ONE();
  const int rotations = value();
  ONE();
  const int motions = value();
  header.frames = motions > 0 ? rotations / motions : 0;
  // A motion takes at least nine non-empty lines: nine characters and the eight newlines between
  // them make 17 bytes. A count too large for the bytes left is refused before the loop, and the
  // 64-bit product cannot overflow.
  if (motions > 0 && static_cast<uint64_t>(motions) * 17 > text.remaining()) {
    return skill_messages::kEof;
  }
  for (int m = 0; m < motions; ++m) {
    ONE();
    const int bone = skeletons.boneIndex(skeleton, line.token(0));
    // Joints are bytes and 255 marks an unknown bone, so 254 is the highest bone that can be
    // stored.
    const uint8_t joint = bone < 0 || bone >= 255 ? 255 : static_cast<uint8_t>(bone);
    ONE();
    if (value() != header.frames) return skill_messages::kLength;
    if (!next()) return skill_messages::kEof;
    ONE();
    if (value() == 1) header.translated.push_back(joint);
    ONE();
    if (value() == 1) header.rotated.push_back(joint);
    ONE();
    ONE();
    ONE();
    if (value() != 0) return skill_messages::kSet;
    ONE();
    if (value() == 1) {
      ONE();
      const int props = value();
      // Four lines per prop need at least a byte each, so this refuses impossible counts early. A
      // count of zero or less skips nothing.
      if (props > 0 && static_cast<uint64_t>(props) * 4 > text.remaining()) {
        return skill_messages::kEof;
      }
      for (int64_t p = 0; p < (props > 0 ? int64_t{props} * 4 : 0); ++p) ONE();
    }
  }
#undef ONE
  return nullptr;
}

TEST_F(SkillHeaderTest, MutatedTextReadsAsTheTokenizerReadsIt) {
  std::string base = buildCmx("a2o-s", "xskill-a2o-s", 4,
                              {{"ROOT", 1, 1}, {"PELVIS", 0, 1}, {"TAIL", 1, 0}, {"HEAD", 1, 1}});
  base = withLine(base, 21, "1\n2\n1\n2\n3\n4\n5\n6\n7\n-8");
  const std::string nearLimit = std::string(1022, 'x');
  // The zero byte needs the counted constructor, as a literal would end at it and give an empty
  // string. 2147483648 is one more than a 32-bit int can hold.
  const std::string pieces[] = {" ",           "\t", "\r",       "\n",   std::string(1, '\0'),
                                "0",           "1",  "-",        "+",    "2147483648",
                                "99999999999", "x",  "\x80\xff", "\x7f", "\v"};
  // The fixed seed makes every run try the same texts, so a reported round can be repeated. Plain
  // modulo is used because the standard distributions may differ between libraries.
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  TSkeletonChooser choose = [&](const TSkillHeader& h) {
    return h.animationName.size() % 2 ? skeleton : -1;
  };
  // Read in two steps, with the joints remembered from round to round.
  TJointCache joints;
  for (int round = 0; round < 20000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which insert, replace and erase accept as the end; the +
      // 1 also avoids a modulo by zero once the text is empty.
      const size_t at = pick(text.size() + 1);
      // The long pieces are 1022, 1023 or 1024 characters.
      std::string piece = pick(9) == 0 ? nearLimit + std::string(pick(3), 'y') : pieces[pick(15)];
      switch (pick(4)) {
        case 0:
          text.insert(at, piece);
          break;
        case 1:
          text.replace(at, 1, piece);
          break;
        case 2:
          text.erase(at, 1 + pick(6));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    const Bytes bytes = toBytes(text);
    // With -1 the chooser decides by the length of the animation name, so edits to the name change
    // the skeleton. The shared joint cache thus sees lookups both with and without one, and must
    // not mix them up.
    for (const int given : {skeleton, -1}) {
      TSkillHeader expected, got;
      const char* want = tokenizedTextHeader(bytes, skeletons, given, expected, choose);
      const char* message = readSkillHeaderText("a.cmx", bytes, skeletons, given, got, choose);
      ASSERT_STREQ(message, want) << round << "\n" << text;
      ASSERT_EQ(got.skillName, expected.skillName) << round;
      ASSERT_EQ(got.animationName, expected.animationName) << round;
      ASSERT_EQ(got.cfpPath, expected.cfpPath) << round;
      ASSERT_EQ(got.frames, expected.frames) << round;
      ASSERT_EQ(got.skeleton, expected.skeleton) << round;
      ASSERT_EQ(got.translated, expected.translated) << round;
      ASSERT_EQ(got.rotated, expected.rotated) << round;
      TSkillTextHeader text;
      // The parse result is not checked here; an error in the text has to come out of the
      // resolving step, with the same message.
      readSkillTextHeader(bytes, text);
      TSkillHeader resolved;
      ASSERT_STREQ(
          resolveSkillTextHeader("a.cmx", text, skeletons, given, resolved, choose, &joints), want);
      ASSERT_EQ(resolved.skeleton, expected.skeleton) << round;
      ASSERT_EQ(resolved.translated, expected.translated) << round;
      ASSERT_EQ(resolved.rotated, expected.rotated) << round;
    }
  }
}

TEST(SkillPaths, FoldersAndContainerKinds) {
  EXPECT_EQ(cfpPathFor("C:\\Sims\\GameData\\a.cmx", "xskill-a"),
            "C:\\Sims\\GameData\\xskill-a.cfp");
  EXPECT_EQ(cfpPathFor("/tmp/x/a.cmx.bcf", "b"), "/tmp/x/b.cfp");
  EXPECT_EQ(cfpPathFor("a.cmx", "b"), "b.cfp");
  EXPECT_TRUE(isTextContainerName("a.cmx"));
  EXPECT_TRUE(isTextContainerName("A.CMX"));
  // The test is on the last three letters in either case, without asking for a dot, and a name
  // shorter than that is refused.
  EXPECT_TRUE(isTextContainerName("acmx"));
  EXPECT_FALSE(isTextContainerName("a.cmx.bcf"));
  EXPECT_FALSE(isTextContainerName("cm"));
}

}  // namespace
