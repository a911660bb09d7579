#include "renamer/NameRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TSuffixCase {
  const char* header;
  const char* checked;    // the file name with the type information removed
  const char* unchecked;  // the file name with it kept
};

TEST(RenamerRules, SuffixRuleWithTheBoxCheckedAndUnchecked) {
  const TSuffixCase cases[] = {
      {"wall_txtr", "wall.txtr", "wall_txtr.txtr"},
      {"chair_tslocator_gmdc", "chair.gmdc", "chair_tslocator_gmdc.gmdc"},
      {"chair_gmdc", "chair.gmdc", "chair_gmdc.gmdc"},
      {"floor_lifo", "floor.lifo", "floor_lifo.lifo"},
      {"plain", "plain", "plain"},  // no suffix: the bare name, no extension
      {"Wall_TXTR", "Wall.txtr", "Wall_TXTR.txtr"},
      {"_txtr", ".txtr", "_txtr.txtr"},  // as long as the suffix
      {"txtr", "txtr", "txtr"},          // shorter than it
      {"brick_no_lifo_txtr", "brick_no_lifo.txtr", "brick_no_lifo_txtr.txtr"},
      {"stone_txtr_lifo", "stone_txtr.lifo", "stone_txtr_lifo.lifo"},
      // The geometry suffix is cut first; a texture suffix before it then decides the kind.
      {"tile_txtr_gmdc", "tile.txtr", "tile_txtr_gmdc.gmdc"},
      {"##0x1c050000!lamp_txtr", "##0x1c050000!lamp.txtr", "##0x1c050000!lamp_txtr.txtr"},
  };
  for (const TSuffixCase& c : cases) {
    EXPECT_EQ(renamedFileName(c.header, true), c.checked) << c.header;
    EXPECT_EQ(renamedFileName(c.header, false), c.unchecked) << c.header;
  }
}

TEST(RenamerRules, ExtensionFilterIgnoresCase) {
  const std::pair<const char*, bool> cases[] = {
      {"/x/a.6tx", true},  {"/x/a.6TX", true},      {"/x/a.5gd", true},   {"/x/a.6Li", true},
      {"/x/a.7tx", false}, {"/x/a.6tx.bak", false}, {"/x/6tx", false},    {"/x/a.", false},
      {"/x.6tx/a", false}, {"/x/a..6tx", true},     {"/x/a.6txx", false},
  };
  for (const auto& [path, passes] : cases) EXPECT_EQ(passesExtensionFilter(path), passes) << path;
}

TEST(RenamerRules, OnlyPlainFileNamesAreSafe) {
  const std::pair<std::string, bool> cases[] = {
      {"wall.txtr", true},
      {"..txtr", false},  // hidden, as every name that begins with "."
      {"a b-c#!", true},
      {std::string("\xC3\xA9t\xC3\xA9.txtr"), true},
      {"", false},
      {".", false},
      {"..", false},
      {".txtr", false},  // "_txtr" with its type information removed: a hidden file
      {".hidden.txtr", false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"../wall.txtr", false},
      {"/etc/passwd", false},
      {"a\\b", false},
      {"c:wall", false},
      {std::string("a\0b", 3), false},
      {"tab\there", false},
      {"new\nline", false},
      {"del\x7F", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeFileName(name), safe) << name;
}

TEST(RenamerRules, PathsAreCutAtTheLastSeparator) {
  const std::string s(1, pathSeparator());
  EXPECT_EQ(folderPartOf("a" + s + "b" + s + "c.6tx"), "a" + s + "b" + s);
  EXPECT_EQ(joinPath("a", "b"), "a" + s + "b");
  EXPECT_EQ(joinPath("a" + s, "b"), "a" + s + "b");

  EXPECT_EQ(startFolderFromChosenPath("a" + s + "b" + s + "select folder"), "a" + s + "b");
  EXPECT_EQ(startFolderFromChosenPath(s + "select folder"), s);
  EXPECT_EQ(startFolderFromChosenPath("select folder"), std::nullopt);
}

}  // namespace
