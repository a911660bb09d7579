/*
 * Checks how text is cut into tokens, both line by line from a byte cursor and from a single
 * string, and how tokens are rejoined or turned into numbers. The line-reading tests mostly go
 * through one helper that drains a cursor and records each return value, so a whole text is
 * compared as a list of counts. A count of 0 means a blank line and -1 means the end of the data.
 * The splitting and rejoining tests work on a line object directly, with no cursor.
 */
#include "model/TokenLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/ByteCursor.h"

namespace {

// The closing -1 is stored in counts but adds no entry to tokens, so after a full read counts is
// one longer.
struct Lines {
  std::vector<int> counts;
  std::vector<std::vector<std::string>> tokens;
};

Lines readAll(const std::string& text, char separator = ' ') {
  TByteCursor cursor(text.data(), text.size());
  TTokenLine line;
  Lines out;
  // The bound turns a reader that never reports the end into a failed comparison instead of a
  // hang.
  for (int guard = 0; guard < 100000; ++guard) {
    const int n = line.readLine(cursor, separator);
    out.counts.push_back(n);
    if (n < 0) break;
    std::vector<std::string> tokens;
    // Tokens are copied into strings because the same line object is read into again on the next
    // pass.
    for (int i = 0; i < n; ++i) tokens.emplace_back(line.token(i));
    out.tokens.push_back(tokens);
  }
  return out;
}

TEST(TokenLine, SplitsOnRunsOfSeparatorsAndTabs) {
  const Lines lines = readAll("  a\tb   c  ");
  ASSERT_EQ(lines.counts, (std::vector<int>{3, -1}));
  EXPECT_EQ(lines.tokens[0], (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TokenLine, EmptyAndBlankLinesGiveZeroOnlyTheEndGivesMinusOne) {
  // A CRLF line end is one end, as LF is; the last line has no line end.
  const Lines lines = readAll("one\r\n\n   \nlast");
  EXPECT_EQ(lines.counts, (std::vector<int>{1, 0, 0, 1, -1}));
  EXPECT_EQ(lines.tokens.back(), (std::vector<std::string>{"last"}));
  EXPECT_EQ(readAll("").counts, (std::vector<int>{-1}));
  // A CR alone, or one before another CR, still ends a line of its own.
  EXPECT_EQ(readAll("a\rb\r\r\nc\n\r").counts, (std::vector<int>{1, 1, 0, 1, 0, -1}));
}

TEST(TokenLine, ControlCharactersAndNulEndTheLine) {
  // The length is passed because the text holds a NUL, and the literal is broken after \x01 so
  // that "ef" is not taken as more hex digits.
  const std::string text(
      "ab\0cd\x01"
      "ef",
      8);
  const Lines lines = readAll(text);
  EXPECT_EQ(lines.counts, (std::vector<int>{1, 1, 1, -1}));
  EXPECT_EQ(lines.tokens[1][0], "cd");
}

TEST(TokenLine, OverlongLinesAreCutAndTheRestDropped) {
  const std::string text = std::string(10000, 'x') + " tail\nnext";
  const Lines lines = readAll(text);
  ASSERT_EQ(lines.counts, (std::vector<int>{1, 1, -1}));
  // Of the 10000 x's 1023 stay; the others and " tail" are skipped up to the line feed, so "next"
  // is still a line of its own.
  EXPECT_EQ(lines.tokens[0][0].size(), 1023u);
  EXPECT_EQ(lines.tokens[1][0], "next");
}

TEST(TokenLine, FileOfSeparatorsOnly) {
  // One overlong line of blanks: the rest past 1023 characters is dropped with it.
  EXPECT_EQ(readAll(std::string(5000, ' ')).counts, (std::vector<int>{0, -1}));
  EXPECT_EQ(readAll("\t\t\n\t").counts, (std::vector<int>{0, 0, -1}));
}

TEST(TokenLine, ReadNonEmptyLineSkipsEmptyLines) {
  const std::string text = "\r\n\r\n  \r\nfour 4\r\n";
  TByteCursor cursor(text.data(), text.size());
  TTokenLine line;
  EXPECT_EQ(line.readNonEmptyLine(cursor, ' '), 2);
  EXPECT_STREQ(line.token(1), "4");
  // Running out of data gives -1 here too, not 0.
  EXPECT_EQ(line.readNonEmptyLine(cursor, ' '), -1);
}

TEST(TokenLine, SplitAtLastSeparator) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"C:\\Games\\Sims\\GameData\\adult-skeleton.cmx",
       '\\',
       {"C:\\Games\\Sims\\GameData", "adult-skeleton.cmx"}},
      {"adult-skeleton.cmx", '.', {"adult-skeleton", "cmx"}},
      {"skeleton.cmx.bcf", '.', {"skeleton.cmx", "bcf"}},
      {"noextension", '.', {"noextension"}},
      {"\\file", '\\', {"file"}},
      {"\\", '\\', {}},
      {"folder\\", '\\', {"folder"}},
      {"", '\\', {}},
  };
  for (const Case& c : cases) {
    TTokenLine line;
    // Only the last separator splits, so "skeleton.cmx.bcf" keeps its first dot; an empty piece on
    // either side gives no token.
    const int n = line.splitString(c.text, c.separator, TTokenLine::kSplitLast);
    std::vector<std::string> tokens;
    for (int i = 0; i < n; ++i) tokens.emplace_back(line.token(i));
    EXPECT_EQ(tokens, c.tokens) << c.text;
  }
}

TEST(TokenLine, SplitStringRefusesNullAndOverlongStrings) {
  TTokenLine line;
  EXPECT_EQ(line.splitString(nullptr, ' '), 0);
  // The longest string accepted is 1022 characters, one less than readLine keeps, and a longer one
  // is refused whole rather than cut.
  EXPECT_EQ(line.splitString(std::string(1023, 'a').c_str(), ' '), 0);
  EXPECT_EQ(line.splitString(std::string(1022, 'a').c_str(), ' '), 1);
}

TEST(TokenLine, TokensOutsideTheLineAreEmptyStrings) {
  TTokenLine line;
  ASSERT_EQ(line.splitString("a b c", ' '), 3);
  ASSERT_NE(line.token(5), nullptr);
  EXPECT_STREQ(line.token(5), "");
  EXPECT_STREQ(line.token(-1), "");
  EXPECT_EQ(line.tokenInt(7), 0);
}

TEST(TokenLine, RejoinModes) {
  TTokenLine line;
  ASSERT_EQ(line.splitString("one two three four five", ' '), 5);
  line.rejoinFrom(2);
  // Rejoining leaves the count at 5, so it no longer tells how many separate pieces there are.
  EXPECT_EQ(line.tokenCount(), 5);
  EXPECT_STREQ(line.token(0), "one");
  EXPECT_STREQ(line.token(1), "two");
  EXPECT_STREQ(line.token(2), "three four five");

  ASSERT_EQ(line.splitString("key  some value", ' '), 3);
  // Here the key stays apart and everything from token 1 on is joined.
  line.rejoin(false);
  EXPECT_STREQ(line.token(0), "key");
  EXPECT_STREQ(line.token(1), "some value");

  ASSERT_EQ(line.splitString("a b c", ' '), 3);
  line.rejoinFrom(0);
  EXPECT_STREQ(line.token(0), "a b c");
  EXPECT_EQ(line.tokenCount(), 3);
}

TEST(TokenLine, NumbersConvertAsTheCLibraryDoes) {
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
  };
  // The integer form stops at the first character that is no decimal digit, so "1e3" gives 1 and
  // "0x10" gives 0, while the double form reads exponents and hex. Integers out of range clamp to
  // the int limits.
  const Case cases[] = {
      {"42", 42, 42.0},
      {"-3.75", -3, -3.75},
      {"+7x", 7, 7.0},
      {"abc", 0, 0.0},
      {"1e3", 1, 1000.0},
      {"  12", 12, 12.0},
      {"0x10", 0, 16.0},
      {"99999999999", 2147483647, 99999999999.0},
      {"-99999999999", -2147483647 - 1, -99999999999.0},
      {".5", 0, 0.5},
      {"", 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textToInt(c.text), c.asInt) << c.text;
    EXPECT_DOUBLE_EQ(textToDouble(c.text), c.asDouble) << c.text;
  }
  EXPECT_TRUE(std::isinf(textToDouble("1e999")));
  EXPECT_EQ(textToDouble("1e-999"), 0.0);
}

}  // namespace
