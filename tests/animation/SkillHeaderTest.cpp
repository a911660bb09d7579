/*
 * Checks how the header of a skill is read from text and binary containers into a TSkillHeader:
 * names, CFP path, frame count, and the joints that are translated or rotated. Builders make a
 * valid container, a test changes a line or a field, and the reader answers with nullptr for
 * success or a message. The fixture supplies the skeleton against which bone names become joint
 * indices. A second, plainer text reader built on the tokenizer serves as the model for a long run
 * of randomly edited texts, where both readers must agree on message and header.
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

// The expected joint lists rest on the bone order of this skeleton: ROOT is 0, PELVIS 1, SPINE 2
// and HEAD 3. A bone it lacks, such as TAIL or WING, comes out as 255. GoogleTest makes a new
// fixture per test, so skeletons added in one test do not reach another.
class SkillHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { skeleton = addSkeleton(skeletons, "adult", boneNames(6)); }
  TSkeletonList skeletons;
  int skeleton = -1;
};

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
  // The path joins the container's folder, the animation name and ".cfp"; the skill name plays no
  // part in it.
  EXPECT_EQ(header.cfpPath, "C:\\Game\\Anim\\xskill-a2o-stand.cfp");
  EXPECT_EQ(header.frames, 30);
  // TAIL is not a bone of the skeleton; HEAD's has-translation line holds 2, not 1.
  EXPECT_EQ(header.translated, (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(header.skeleton, skeleton);
}

TEST_F(SkillHeaderTest, BlankLinesAnywhereReadAsAbsent) {
  const std::string plain = buildCmx("s", "xskill-s", 5, kMotions, "\n");
  // This separator ends a line with a carriage return and adds three blank ones: one with a space,
  // one with a tab and one empty.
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
  // The text has to end with a line end, because the loop moves on from one found line end to the
  // next.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The index must exist, as it is not checked. A replacement may itself contain line ends and so
  // insert several lines, which shifts the numbers of those after it.
  lines[static_cast<size_t>(n)] = replacement;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST_F(SkillHeaderTest, TextFailures) {
  const std::string good = buildCmx("s", "xskill-s", 10, {{"ROOT", 1, 1}, {"PELVIS", 0, 1}}, "\n");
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
      {11, "21", nullptr},  // the rotation count is not the frame count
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
    // A case without a message must read well and keep the motions' 10 frames.
    if (!c.message) {
      EXPECT_EQ(message, nullptr);
      EXPECT_EQ(header.frames, 10);
      continue;
    }
    EXPECT_STREQ(message, c.message) << c.line << " " << c.replacement;
  }
}

TEST_F(SkillHeaderTest, FramesAreTheMotionsOwnWhateverTheRotationCount) {
  // The rotation count is F times the rotated motions: a ROOT that only translates leaves it
  // short of F times the motions, and it is not a multiple of the motion count.
  const std::string text =
      buildCmx("s", "xskill-s", 10, {{"ROOT", 1, 0}, {"PELVIS", 0, 1}, {"SPINE", 0, 1}}, "\n");
  // Two rotated motions of 10 frames make 20 the matching count. The other values must give the
  // same header, which shows that the frames are not worked out from this line.
  for (const char* rotations : {"20", "29", "32", "0"}) {
    TSkillHeader header;
    ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(withLine(text, 11, rotations)), skeletons,
                                  skeleton, header),
              nullptr)
        << rotations;
    EXPECT_EQ(header.frames, 10);
    EXPECT_EQ(header.translated, (std::vector<uint8_t>{0}));
    EXPECT_EQ(header.rotated, (std::vector<uint8_t>{1, 2}));
  }
  // A later motion of another length is refused.
  TSkillHeader header;
  EXPECT_STREQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 23, "9")), skeletons, skeleton, header),
      "Unexpected length");
}

TEST_F(SkillHeaderTest, TimePropsListsOfSeveralEvents) {
  const Props one = {{"xevt", "1"}};
  const Props two = {{"xevt", "1"}, {"sound", "vox_laugh"}};
  struct Case {
    const char* what;
    std::vector<std::vector<std::pair<int, Props>>> timeProps;
  } cases[] = {
      {"no list", {}},
      {"one event", {{{0, one}}}},
      {"two props at one time", {{{33, two}}}},
      {"three events", {{{0, one}, {33, two}, {66, {}}}}},
      {"two lists", {{{0, one}}, {{99, two}}}},
  };
  for (const Case& c : cases) {
    std::vector<TextMotion> motions = {{"ROOT", 1, 1}, {"PELVIS", 0, 1}, {"HEAD", 0, 1}};
    // Lists sit on the first two motions and not on HEAD. If the reader passed over one line too
    // many or too few, the bones behind them would be misread and the rotated list would change.
    motions[0].timeProps = c.timeProps;
    motions[1].timeProps = c.timeProps;
    const std::string text = buildCmx("s", "xskill-s", 4, motions);
    TSkillHeader header;
    ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(text), skeletons, skeleton, header), nullptr)
        << c.what;
    EXPECT_EQ(header.frames, 4) << c.what;
    EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 3})) << c.what;
  }
}

TEST_F(SkillHeaderTest, TimePropsCountsAreCheckedAgainstTheBytesLeft) {
  std::vector<TextMotion> motions = {{"ROOT", 1, 1}};
  motions[0].timeProps = {{{0, {{"xevt", "1"}}}, {33, {{"xevt", "2"}}}}};
  // Lines from 21: list count, event count, then time, prop count, key, value per event.
  const std::string text = buildCmx("s", "xskill-s", 2, motions, "\n");
  TSkillHeader header;
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(text), skeletons, skeleton, header), nullptr);
  // The last line may lack its end.
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(text.substr(0, text.size() - 1)), skeletons,
                                skeleton, header),
            nullptr);
  // A count of 3 is small enough to start on, and the lines run out while reading. 2000000000 must
  // be refused against the bytes left, without looping that often.
  for (const int line : {21, 22, 24}) {
    for (const char* count : {"3", "99", "2000000000"}) {
      EXPECT_STREQ(readSkillHeaderText("a.cmx", toBytes(withLine(text, line, count)), skeletons,
                                       skeleton, header),
                   "Unexpected EOF")
          << line << " " << count;
    }
  }
}

TEST_F(SkillHeaderTest, JointsInTheOrderOfTheirDataOffsets) {
  // Rotations laid out HEAD, ROOT, PELVIS in the CFP file while the motions list ROOT,
  // PELVIS, HEAD; translations ROOT then PELVIS as listed.
  std::vector<TextMotion> motions = {
      {"ROOT", 1, 1, 0, 5}, {"PELVIS", 1, 1, 5, 10}, {"HEAD", 0, 1, 0, 0}};
  TSkillHeader header;
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(buildCmx("s", "x", 5, motions)), skeletons,
                                skeleton, header),
            nullptr);
  EXPECT_EQ(header.translated, (std::vector<uint8_t>{0, 1}));
  // With 5 frames the rotation offsets 5, 10 and 0 sort to 0, 5, 10, which is one block of 5 per
  // motion, so HEAD (3) comes first.
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{3, 0, 1}));
  // Offsets that do not lay the data out (here two motions at 5) keep the motion order.
  motions[2].rotationOffset = 5;
  ASSERT_EQ(readSkillHeaderText("a.cmx", toBytes(buildCmx("s", "x", 5, motions)), skeletons,
                                skeleton, header),
            nullptr);
  // The offsets are now 5, 10, 5. Sorted they start at 5 instead of 0, so the order of the motions
  // stands.
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 3}));

  // The same in a binary container.
  ContainerSpec c;
  SkillSpec skill{"s", "x", {}, {}};
  for (const TextMotion& t : motions) {
    MotionSpec m;
    m.bone = t.bone;
    m.frames = 5;
    // hasRotation is not copied; the three rotated joints expected below rely on its default being
    // set.
    m.hasTranslation = t.hasTranslation;
    m.translationOffset = t.translationOffset;
    m.rotationOffset = t.rotationOffset;
    skill.motions.push_back(m);
  }
  c.skills = {skill};
  // The text half left HEAD at offset 5, so the valid layout is put back first.
  c.skills[0].motions[2].rotationOffset = 0;
  ASSERT_EQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 0, skeletons, skeleton, header),
            nullptr);
  EXPECT_EQ(header.translated, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{3, 0, 1}));
  c.skills[0].motions[2].rotationOffset = 5;
  ASSERT_EQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 0, skeletons, skeleton, header),
            nullptr);
  EXPECT_EQ(header.rotated, (std::vector<uint8_t>{0, 1, 3}));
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
  // A negative motion count reads like zero: no motion supplies a length and frames stays 0.
  ASSERT_EQ(
      readSkillHeaderText("a.cmx", toBytes(withLine(text, 12, "-4")), skeletons, skeleton, header),
      nullptr);
  EXPECT_EQ(header.frames, 0);
}

TEST_F(SkillHeaderTest, RealSuitFilesAreRefused) {
  const std::filesystem::path folder =
      std::filesystem::path(TAVORIN_SAMPLES_DIR) / "ts1" / "cmx-suits";
  // The samples are optional, so their absence skips the test instead of failing it.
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
  // Without this count an empty folder would pass, since the loop would check nothing.
  EXPECT_EQ(files, 9);
}

TEST_F(SkillHeaderTest, BinaryHeader) {
  ContainerSpec c;
  SkillSpec other{"other", "xskill-other", {}, {}};
  SkillSpec skill{"a2o-wave", "xskill-a2o-wave", {}, {}};
  for (const char* bone : {"ROOT", "PELVIS", "WING", "HEAD"}) {
    MotionSpec m;
    m.bone = bone;
    m.frames = 40;
    // The std::string makes == compare the characters; two const char* would be compared by
    // address.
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

  // Motion 3 is HEAD, which has neither translation nor rotation here. Its length is still held
  // against the 40 of the first motion.
  c.skills[1].motions[3].frames = 7;
  EXPECT_STREQ(readSkillHeaderBinary("a.cmx.bcf", buildBcf(c), 1, skeletons, skeleton, header),
               "Unexpected number of frames (7 not 40)");
  EXPECT_STREQ(readSkillHeaderBinary("/nonexistent/a.cmx.bcf", 0, skeletons, skeleton, header),
               "Failed to open file");
}

TEST_F(SkillHeaderTest, ChooserGivesTheSkeletonBeforeJointsAreLookedUp) {
  // The bone order differs from the fixture's skeleton: TAIL is 0 and ROOT is 1. The rotated lists
  // below therefore show which skeleton was used.
  const int other = addSkeleton(skeletons, "kat", {"TAIL", "ROOT"});
  std::string seen;
  TSkeletonChooser choose = [&](const TSkillHeader& h) {
    seen = h.animationName;
    return other;
  };
  TSkillHeader header;
  const std::string text = buildCmx("s", "xskill-k2o-s", 3, {{"TAIL", 1, 1}});
  // The -1 stands for no given skeleton, which is what makes the reader ask the chooser. The
  // animation name must be filled in by then, as the chooser records it.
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
  // Start from an empty header, so that after an early return it holds just what was read up to
  // the failure. The random test compares these partial headers too, so the order in which fields
  // are set matters.
  header = TSkillHeader{};
  TByteCursor text(bytes);
  TTokenLine line;
  auto next = [&] { return line.readNonEmptyLine(text, ' ') > 0; };
  // Running out of text is reported before a wrong token count, so a missing line gives kEof and
  // not kData.
  auto one = [&]() -> const char* {
    if (!next()) return skill_messages::kEof;
    return line.tokenCount() == 1 ? nullptr : skill_messages::kData;
  };
  auto value = [&] { return line.tokenInt(0); };
// A macro, because the return must leave the whole function, which a lambda could not do.
#define ONE()                            \
  do {                                   \
    if (const char* m = one()) return m; \
  } while (0)
  // The first two lines are passed over unchecked; value() then reads the third, the skeleton
  // count.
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
  // The container name is fixed here, so a reader compared with this one must be given "a.cmx" as
  // well.
  header.cfpPath = cfpPathFor("a.cmx", header.animationName);
  // The chooser sees the names and the path, but no frames or joints yet. A given skeleton takes
  // precedence over it.
  if (skeleton < 0 && choose) skeleton = choose(header);
  header.skeleton = skeleton;
  if (!next() || !next() || !next()) return skill_messages::kEof;
  ONE();
  ONE();
  ONE();
  const int motions = value();
  // A motion has nine lines, so at least nine characters and the eight line ends between them make
  // 17 bytes. The 64-bit product matters: 2000000000 * 17 does not fit in an int. A count of zero
  // or less skips the loop below.
  if (motions > 0 && static_cast<uint64_t>(motions) * 17 > text.remaining()) {
    return skill_messages::kEof;
  }
  std::vector<std::pair<int, uint8_t>> translated, rotated;  // offset, joint
  for (int m = 0; m < motions; ++m) {
    ONE();
    const int bone = skeletons.boneIndex(skeleton, line.token(0));
    // 255 marks an unknown bone, so an index of 255 or more cannot be told apart from it and is
    // treated as unknown too.
    const uint8_t joint = bone < 0 || bone >= 255 ? 255 : static_cast<uint8_t>(bone);
    ONE();
    if (m == 0) header.frames = value();
    // The first motion passes trivially, having just set the length; the later ones must repeat
    // it.
    if (value() != header.frames) return skill_messages::kLength;
    if (!next()) return skill_messages::kEof;
    ONE();
    const bool t = value() == 1;
    ONE();
    const bool r = value() == 1;
    ONE();
    // The offset line is present and checked even for a motion without translation, but its value
    // counts only when the flag was exactly 1.
    if (t) translated.push_back({value(), joint});
    // Also stored in motion order right away, so that a failure in a later line leaves the joints
    // read so far in the header.
    if (t) header.translated.push_back(joint);
    ONE();
    if (r) rotated.push_back({value(), joint});
    if (r) header.rotated.push_back(joint);
    ONE();
    if (value() != 0) return skill_messages::kSet;
    ONE();
    const int lists = value();
    // A list needs at least its count and a line end, 2 bytes. The + 1 allows for a last line
    // without its end: one list with 1 byte left gives 2 > 2, which is false, so it is read.
    if (lists > 0 && static_cast<uint64_t>(lists) * 2 > text.remaining() + 1) {
      return skill_messages::kEof;
    }
    for (int l = 0; l < lists; ++l) {
      ONE();
      const int events = value();
      // An event has at least a time line and a prop count line, 4 bytes with their ends. The same
      // minimum holds below for the key and value of a prop.
      if (events > 0 && static_cast<uint64_t>(events) * 4 > text.remaining() + 1) {
        return skill_messages::kEof;
      }
      for (int e = 0; e < events; ++e) {
        ONE();
        ONE();
        const int props = value();
        if (props > 0 && static_cast<uint64_t>(props) * 4 > text.remaining() + 1) {
          return skill_messages::kEof;
        }
        for (int p = 0; p < props; ++p) {
          // Keys and values may hold several words, so the token count is not checked here.
          if (!next() || !next()) return skill_messages::kEof;
        }
      }
    }
  }
  // By offset when the offsets are 0, F, 2F, ... in some order (a failed read keeps the
  // motion order).
  auto place = [&](const std::vector<std::pair<int, uint8_t>>& list, std::vector<uint8_t>& out) {
    auto sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A single entry has nothing to reorder. The frame count must be above 0, or a row of zero
    // offsets would pass as a layout.
    bool byOffset = header.frames > 0 && list.size() > 1;
    for (size_t k = 0; byOffset && k < sorted.size(); ++k) {
      // With 5 frames, sorted offsets 0, 5, 10 pass, while 0, 5, 5 fails at k = 2, where 10 is
      // due.
      byOffset = sorted[k].first == static_cast<int64_t>(k) * header.frames;
    }
    for (const auto& entry : byOffset ? sorted : list) out.push_back(entry.second);
  };
  // Every check has passed, so the motion-order lists kept for failures give way to the final
  // ones.
  header.translated.clear();
  header.rotated.clear();
  place(translated, header.translated);
  place(rotated, header.rotated);
#undef ONE
  return nullptr;
}

TEST_F(SkillHeaderTest, MutatedTextReadsAsTheTokenizerReadsIt) {
  std::string base = buildCmx("a2o-s", "xskill-a2o-s", 4,
                              {{"ROOT", 1, 1}, {"PELVIS", 0, 1}, {"TAIL", 1, 0}, {"HEAD", 1, 1}});
  // Gives the first motion one list of two events. The first is at time 1 with 2 props, 3/4 and
  // 5/6; the second is at time 7 with -8 props, which must read as none.
  base = withLine(base, 21, "1\n2\n1\n2\n3\n4\n5\n6\n7\n-8");
  const std::string nearLimit = std::string(1022, 'x');
  // pick(15) below relies on there being 15 entries. The NUL is built with a count because a plain
  // "\0" literal would make an empty string. 2147483648 is one more than a 32-bit int can hold.
  const std::string pieces[] = {" ",           "\t", "\r",       "\n",   std::string(1, '\0'),
                                "0",           "1",  "-",        "+",    "2147483648",
                                "99999999999", "x",  "\x80\xff", "\x7f", "\v"};
  // The fixed seed repeats the same edits in each run, so a reported round can be reproduced.
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // The answer depends only on the length of the name, so the readers get the same skeleton for
  // the same text. Odd lengths give the fixture's skeleton, even ones none.
  TSkeletonChooser choose = [&](const TSkillHeader& h) {
    return h.animationName.size() % 2 ? skeleton : -1;
  };
  // Read in two steps, with the joints remembered from round to round.
  TJointCache joints;
  for (int round = 0; round < 20000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which insert, replace and erase accept. The + 1 also
      // keeps the divisor in pick above zero once the text has become empty.
      const size_t at = pick(text.size() + 1);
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
    // With -1 the chooser decides, so both ways to a skeleton are covered for the same bytes.
    for (const int given : {skeleton, -1}) {
      TSkillHeader expected, got;
      const char* want = tokenizedTextHeader(bytes, skeletons, given, expected, choose);
      const char* message = readSkillHeaderText("a.cmx", bytes, skeletons, given, got, choose);
      ASSERT_STREQ(message, want) << round << "\n" << text;
      // The fields are compared after failures as well, so a refused text must leave the same
      // partial header in both readers.
      ASSERT_EQ(got.skillName, expected.skillName) << round;
      ASSERT_EQ(got.animationName, expected.animationName) << round;
      ASSERT_EQ(got.cfpPath, expected.cfpPath) << round;
      ASSERT_EQ(got.frames, expected.frames) << round;
      ASSERT_EQ(got.skeleton, expected.skeleton) << round;
      ASSERT_EQ(got.translated, expected.translated) << round;
      ASSERT_EQ(got.rotated, expected.rotated) << round;
      // From here text names the parsed header and hides the edited string. Its reading step
      // reports nothing here; the message is expected from resolveSkillTextHeader, which also
      // looks up the joints.
      TSkillTextHeader text;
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
  // Both kinds of slash end the folder part, and a bare file name gives a path without a folder.
  EXPECT_EQ(cfpPathFor("C:\\Sims\\GameData\\a.cmx", "xskill-a"),
            "C:\\Sims\\GameData\\xskill-a.cfp");
  EXPECT_EQ(cfpPathFor("/tmp/x/a.cmx.bcf", "b"), "/tmp/x/b.cfp");
  EXPECT_EQ(cfpPathFor("a.cmx", "b"), "b.cfp");
  EXPECT_TRUE(isTextContainerName("a.cmx"));
  EXPECT_TRUE(isTextContainerName("A.CMX"));
  // The ending alone decides, in either case and without needing a dot. "cm" is shorter than the
  // ending and must be turned down.
  EXPECT_TRUE(isTextContainerName("acmx"));
  EXPECT_FALSE(isTextContainerName("a.cmx.bcf"));
  EXPECT_FALSE(isTextContainerName("cm"));
}

}  // namespace
