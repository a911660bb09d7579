/*
 * Exercises three stores that hand out indexes: a name table, a text list and an array of
 * integers. Names get ascending indexes that are not renumbered when old blocks are dropped, and
 * find returns the lowest index still held, so the tests add names, force a block out and look
 * again. The list and the array are checked for replacement, growth and clearing.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/NameTable.h"
#include "model/TextList.h"
#include "model/ValueArray.h"

namespace {

TEST(NameTable, AddFindAndNameAreExactAndCaseSensitive) {
  TNameTable table;
  EXPECT_EQ(table.add("root"), 0);
  EXPECT_EQ(table.add("PELVIS"), 1);
  EXPECT_EQ(table.find("ROOT", false), -1);
  EXPECT_EQ(table.find("root", false), 0);
  EXPECT_EQ(table.find("SPINE", true), 2);
  EXPECT_EQ(table.count(), 3);
  EXPECT_STREQ(table.name(2), "SPINE");
  EXPECT_EQ(table.name(3), nullptr);
  EXPECT_EQ(table.name(-1), nullptr);
  EXPECT_STREQ(table.nameOrUnknown(99), "unknown");
  // A duplicate added on purpose gets its own index; find gives the first.
  EXPECT_EQ(table.add("root"), 3);
  EXPECT_EQ(table.find("root", true), 0);
}

TEST(NameTable, OverlongNamesAreStoredAsTooLong) {
  TNameTable table;
  // The longest name kept is 1022 characters; with one more the text is replaced, though the entry
  // still gets its index.
  const int index = table.add(std::string(1023, 'n'));
  EXPECT_STREQ(table.name(index), "too long");
  EXPECT_STREQ(table.name(table.add(std::string(1022, 'n'))), std::string(1022, 'n').c_str());
}

TEST(NameTable, RetentionDropsTheOldestBlock) {
  // "dup" takes a 6-byte record and each "x" 4 bytes: 510 of them fill the first block to
  // 2046 bytes, so the second "dup" opens the second block.
  TNameTable table(3);
  ASSERT_EQ(table.add("dup"), 0);
  for (int i = 0; i < 510; ++i) table.add("x");
  EXPECT_EQ(table.oldest(), 0);
  // Indexes so far: the first "dup" has 0, the "x" names 1 to 510, and this one 511.
  ASSERT_EQ(table.add("dup"), 511);
  table.add("y");
  EXPECT_EQ(table.oldest(), 0);
  // The third name of the second block reaches the retention limit.
  table.add("z");
  // Names in the second block keep their indexes after the drop, so a caller holding 511 still
  // reaches the second "dup".
  EXPECT_EQ(table.oldest(), 511);
  EXPECT_EQ(table.name(0), nullptr);
  EXPECT_EQ(table.name(510), nullptr);
  EXPECT_STREQ(table.name(511), "dup");
  EXPECT_EQ(table.find("dup", false), 511);
  EXPECT_EQ(table.find("x", false), -1);
  EXPECT_STREQ(table.nameOrUnknown(3), "unknown");
  table.clear();
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.add("again"), 0);
}

TEST(NameTable, NamesHoldingANulSurviveTheirBlockBeingDropped) {
  TNameTable table(2);
  const std::string withNul("a\0b", 3);
  table.add(withNul);
  for (int i = 0; i < 1000; ++i) table.add("filler" + std::to_string(i));
  ASSERT_GT(table.oldest(), 0);
  // If dropping the block missed the lookup entry of this name, find would still return its old
  // index 0.
  EXPECT_EQ(table.find(withNul), -1);
  const int added = table.find(withNul, true);
  EXPECT_EQ(added, table.count() - 1);
  EXPECT_EQ(table.find(withNul), added);
}

TEST(NameTable, SequentialLookupsOverManyBlocks) {
  TNameTable table;
  // No retention is given to this table, and name 0 is still readable after 20000 adds.
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.add("bone" + std::to_string(i)), i);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(table.name(i), "bone" + std::to_string(i));
  EXPECT_EQ(table.find("bone12345", false), 12345);
}

TEST(NameTable, LookupsBetweenAddsFindTheOldestOfEachName) {
  TNameTable table(3);
  table.add("dup");
  EXPECT_EQ(table.find("dup", false), 0);
  for (int i = 0; i < 510; ++i) table.add("x");
  EXPECT_EQ(table.find("x", false), 1);
  table.add("dup");
  EXPECT_EQ(table.find("dup", false), 0);
  table.add("y");
  table.add("z");  // drops the first block: the second "dup" is the oldest held
  EXPECT_EQ(table.find("dup", false), 511);
  EXPECT_EQ(table.find("z", false), 513);
  EXPECT_EQ(table.find("new", true), 514);
  EXPECT_EQ(table.find("new", false), 514);
}

TEST(TextList, StoresReplacesAndBlanksControlCharacters) {
  TTextList list;
  const std::string forty = "a comment of exactly forty characters...";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(list.store(forty, -1), 0);
  EXPECT_EQ(list.store("tab\there", 5), 1);  // an invalid index appends
  EXPECT_EQ(list.get(0), forty);
  EXPECT_EQ(list.get(1), "tab here");
  // A valid index replaces the text in place, and the new text may be longer than the old.
  EXPECT_EQ(list.store(std::string(5000, 'z'), 0), 0);
  EXPECT_EQ(list.get(0), std::string(5000, 'z'));
  EXPECT_EQ(list.get(2), "");
  EXPECT_EQ(list.get(-1), "");
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

TEST(ValueArray, GrowsByStepAndKeepsStorageOnClear) {
  TValueArray values;
  values.setStep(100);
  ASSERT_TRUE(values.push(7));
  EXPECT_GE(values.capacity(), 133);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(values.push(i));
  EXPECT_EQ(values.size(), 1001);
  EXPECT_EQ(values[0], 7);
  // The 7 took index 0, so the loop's value i sits at i + 1, and growing kept the earlier values.
  EXPECT_EQ(values[1000], 999);
  const int capacity = values.capacity();
  values.clear();
  EXPECT_EQ(values.size(), 0);
  EXPECT_EQ(values.capacity(), capacity);
  EXPECT_FALSE(values.reserve(-1));
}

}  // namespace
