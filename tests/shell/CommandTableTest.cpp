// The menu bar as data: balanced popups, key names that match the accelerators, mnemonics.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "shell/CommandTable.h"

namespace {

// Checks the two static tables behind the menu bar and the keyboard against each other and against
// the ids the shell handles. The menu is a flat list in which a kPopup entry opens a level and a
// later kEnd closes it, so nesting is recovered by counting while walking in order. The other
// tests ignore nesting and look at texts and ids alone.
TEST(ShellCommandTable, PopupsNestAndEveryTextHasOneMnemonic) {
  int depth = 0;
  std::vector<std::string> topLevel;
  for (const TMenuEntry& e : menuBarEntries()) {
    if (e.kind == TMenuKind::kEnd) {
      // An assertion, not an expectation: an end without an open popup stops the test before depth
      // goes negative.
      ASSERT_GT(depth, 0);
      --depth;
      continue;
    }
    const std::string text = e.text;
    const size_t amp = text.find('&');
    EXPECT_NE(amp, std::string::npos) << text;
    EXPECT_EQ(text.find('&', amp + 1), std::string::npos) << text;
    if (e.kind == TMenuKind::kPopup) {
      // Tested before the increment, so a popup inside another is not taken for a top-level menu.
      if (depth == 0) topLevel.push_back(text);
      ++depth;
    }
  }
  EXPECT_EQ(depth, 0);
  // "&Tools" is our own menu, between the specified "&Import/Export" and "&Help".
  EXPECT_EQ(topLevel,
            (std::vector<std::string>{"&File", "&Static", "&KeyFrame", "&Animation", "&Props/Hands",
                                      "&Import/Export", "&Tools", "&Help"}));
}

TEST(ShellCommandTable, KeyNamesInTheMenuAreTheAccelerators) {
  std::map<int, std::string> keyOf;
  for (const TMenuEntry& e : menuBarEntries()) {
    if (!e.text) continue;
    const std::string text = e.text;
    // The key name is what follows the tab; items without a tab stay out of keyOf.
    if (const size_t tab = text.find('\t'); tab != std::string::npos) {
      keyOf[e.id] = text.substr(tab + 1);
    }
  }
  const std::map<TAcceleratorKey, std::string> names = {{TAcceleratorKey::kF1, "F1"},
                                                        {TAcceleratorKey::kF5, "F5"},
                                                        {TAcceleratorKey::kEnter, "return"}};
  int named = 0;
  for (const TAccelerator& a : acceleratorEntries()) {
    if (a.id == command::kBeep) {
      EXPECT_EQ(a.key, TAcceleratorKey::kF2);
      continue;
    }
    // An accelerator whose id has no key name in the menu gets an empty string from operator[] and
    // fails here.
    EXPECT_EQ(keyOf[a.id], names.at(a.key)) << a.id;
    ++named;
  }
  // The opposite direction: a key name in the menu with no accelerator leaves named below the size
  // of keyOf.
  EXPECT_EQ(named, static_cast<int>(keyOf.size()));
}

TEST(ShellCommandTable, IdentifiersAreUniqueExceptTheTwoAboutItems) {
  std::multiset<int> ids;
  for (const TMenuEntry& e : menuBarEntries()) {
    if (e.id) ids.insert(e.id);
  }
  for (int id : ids) EXPECT_EQ(ids.count(id), id == command::kAbout ? 2u : 1u) << id;
  // and the six of "&Tools", and Pin feet, Export glTF and the two BVH commands
  EXPECT_EQ(ids.size(), 66u + 6 + 4);
}

TEST(ShellCommandTable, TheShellsAnimationsPropsAndExportsAreBuilt) {
  for (const TMenuEntry& e : menuBarEntries()) {
    if (e.kind == TMenuKind::kPopup || e.kind == TMenuKind::kEnd) continue;
    // The Static and KeyFrame menus are routed by the pose library and keyframe commands, the
    // Tools menu by its own.
    const bool elsewhere = (e.id >= 10014 && e.id <= 10028) || e.id == 10055 || e.id == 10056 ||
                           (e.id >= 10100 && e.id < 10200);
    // Equality checks both sides: ids routed elsewhere must be reported as not built.
    EXPECT_EQ(commandBuilt(e.id), !elsewhere) << e.text;
  }
  EXPECT_TRUE(commandBuilt(command::kBeep));
}

}  // namespace
