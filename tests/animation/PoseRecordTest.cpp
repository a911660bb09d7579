/*
 * Checks the text form of a pose record in both directions. samplePose builds a pose,
 * writePoseRecord turns it into text, and readText passes text through a byte cursor and a token
 * line to readPoseRecord. One test pins the written layout, one runs a table of accepted and
 * refused inputs, and one cuts a record at its line ends.
 */
#include "model/PoseRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"

namespace {

bool readText(const std::string& text, TPose& pose, int& time,
              const std::vector<int>* map = nullptr) {
  TByteCursor cursor(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  TTokenLine line;
  return readPoseRecord(cursor, line, pose, time, map);
}

TPose samplePose(int joints) {
  TPose pose;
  pose.setBoneCount(joints);
  pose.setTranslation(0, {0.5f, -1.25f, 2});
  pose.setTranslation(1, {0, 0.95f, 0});
  // The first value in the braces is w, which the text puts last: joint 0 gets {0.5, 0.5, -0.5,
  // -0.5} and is written as 0.5 -0.5 -0.5 0.5. Odd joints differ in the sign of z.
  for (int j = 0; j < joints; ++j)
    pose.setRotation(j, {0.5f, 0.5f, -0.5f, 0.5f * (j % 2 ? 1 : -1)});
  return pose;
}

TEST(PoseRecord, WritesTheFixedFormatsAndReadsThemBack) {
  TPose pose = samplePose(3);
  pose.setMorphWeight(4, 0.25f);
  std::string text;
  writePoseRecord(text, pose, 12, 3, true);
  EXPECT_EQ(text,
            "<morph>\n4  0.250000\n</morph>\n"
            "Time 12 3\n"
            "|  0.500000 -1.250000  2.000000 |\n"
            "|  0.000000  0.950000  0.000000 |\n"
            "|  0.500000 -0.500000 -0.500000  0.500000 |\n"
            "|  0.500000 -0.500000  0.500000  0.500000 |\n"
            "|  0.500000 -0.500000 -0.500000  0.500000 |\n");
  // Morph 4 of the text has to land at index 7 of the pose, so slot 4 stays 0 after reading.
  std::vector<int> map(8, -1);
  map[4] = 7;
  TPose back;
  int time = -1;
  ASSERT_TRUE(readText(text, back, time, &map));
  EXPECT_EQ(time, 12);
  EXPECT_EQ(back.boneCount(), 3);
  EXPECT_FLOAT_EQ(back.translation(0).y, -1.25f);
  EXPECT_FLOAT_EQ(back.rotation(1).z, 0.5f);
  EXPECT_FLOAT_EQ(back.rotation(1).w, 0.5f);
  EXPECT_FLOAT_EQ(back.morphWeight(7), 0.25f);
  EXPECT_FLOAT_EQ(back.morphWeight(4), 0);
}

TEST(PoseRecord, ReadingRules) {
  std::string rotations;
  // 29 is the joint count assumed when the Time line does not give one.
  for (int j = 0; j < 29; ++j) rotations += "| 0 0 0 1 |\n";
  const std::string translations = "| 1 2 3 |\n| 4 5 6 |\n";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int time;
    int joints;
  };
  const std::vector<Case> cases = {
      {"two-item Time line reads 29 joints", "Time 5\n" + translations + rotations, true, 5, 29},
      {"bare Time line", "time\n" + translations + rotations, true, 0, 29},
      {"foreign block skipped", "<Extra>\nanything\n</EXTRA>\nTIME 2 0\n" + translations, true, 2,
       0},
      {"morph block without a map", "<MORPH>\n1 0.5\n</Morph>\nTime 1 0\n" + translations, true, 1,
       0},
      {"stray line before Time", "hello\nTime 1 0\n" + translations, false, 0, 0},
      {"Time line of four items", "Time 1 0 9\n" + translations, false, 0, 0},
      {"joint count past 42", "Time 1 43\n" + translations, false, 0, 0},
      {"negative joint count", "Time 1 -1\n" + translations, false, 0, 0},
      {"translation of 4 items", "Time 1 0\n| 1 2 |\n| 4 5 6 |\n", false, 0, 0},
      {"rotation of 5 items", "Time 1 1\n" + translations + "| 0 0 1 |\n", false, 0, 0},
      {"unclosed block", "<extra>\nTime 1 0\n", false, 0, 0},
      {"ends inside the rotations", "Time 1 29\n" + translations + "| 0 0 0 1 |\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    TPose pose;
    int time = -1;
    EXPECT_EQ(readText(c.text, pose, time), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(time, c.time) << c.name;
      EXPECT_EQ(pose.boneCount(), c.joints) << c.name;
    }
  }
}

TEST(PoseRecord, EveryLinePrefixFailsCleanly) {
  std::string text;
  writePoseRecord(text, samplePose(29), 3, 29, false);
  size_t at = 0;
  // The second condition stops at the final line end, since that prefix would be the whole record.
  // ++at keeps the line end in the prefix and starts the next search behind it.
  while ((at = text.find('\n', at)) != std::string::npos && at + 1 < text.size()) {
    TPose pose;
    int time = 0;
    EXPECT_FALSE(readText(text.substr(0, ++at), pose, time)) << at;
  }
}

}  // namespace
