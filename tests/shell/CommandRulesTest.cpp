// The enabling and marking rules of the menu commands, as a table of states and commands.
#include "shell/CommandRules.h"

#include <gtest/gtest.h>

#include "shell/CommandTable.h"

namespace {

using M = TCommandMark;

// Checks the pure function commandUi, which turns a command id and a snapshot of the shell's state
// into an enabled flag and a menu mark. Small builders make a snapshot that differs from a default
// TCommandState in one respect, and the table pairs each snapshot with an id and the expected
// result. One test runs through the table; the other walks the real menu entries, so it also
// covers commands that have no row. No window or shared state is involved, and rows can stand in
// any order.
struct TRuleCase {
  const char* what;
  TCommandState state;
  int id;
  bool enabled;
  TCommandMark mark;
};

// The rows use speed 0 for Normal, 1 for * 4, 3 for Half and 5 for Single step. Fields not set
// here keep their defaults.
TCommandState at(int speed, bool waits = false) {
  TCommandState s;
  s.speed = speed;
  s.sequenceWaits = waits;
  return s;
}
// In the rows kind -1 is no animation, 0 a static pose, 1 keyframes, 2 CFP and 4 a CFP clip.
TCommandState animation(int kind, bool trim = false) {
  TCommandState s;
  s.animationKind = kind;
  s.trimLimits = trim;
  return s;
}
// The count includes the game folder, so 1 means that nothing was added and 10053 is disabled; 2
// enables it.
TCommandState paths(int n) {
  TCommandState s;
  s.searchPaths = n;
  return s;
}
// View is switched together with statistics because the row for 10008 expects its check mark with
// a view present.
TCommandState flags(bool on) {
  TCommandState s;
  s.blend = s.view = s.statistics = s.showDirectories = s.oldSliderOrder = on;
  s.otherLibraryPoses = on;
  return s;
}

// A rule with two conditions needs rows that vary each: 10057 is off for animation(2), on for
// animation(2, true), and off again for animation(4, true), so limits alone do not enable it.
// Likewise at(2, true) enables 10006 by the waiting sequence, not by the speed.
const TRuleCase kCases[] = {
    {"Half checked", at(3), 10003, true, M::kChecked},
    {"Normal unchecked at Half", at(3), 10000, true, M::kUnchecked},
    {"Single step unchecked at Half", at(3), 10005, true, M::kUnchecked},
    {"Step disabled at Half", at(3), 10006, false, M::kNone},
    {"Step disabled at Normal", at(0), 10006, false, M::kNone},
    {"Step disabled at * 4", at(1), 10006, false, M::kNone},
    {"Step enabled at Single step", at(5), 10006, true, M::kNone},
    {"Step enabled while a sequence waits", at(2, true), 10006, true, M::kNone},
    {"Blend checked", flags(true), 10007, true, M::kChecked},
    {"Blend unchecked", flags(false), 10007, true, M::kUnchecked},
    {"Stats checked with a view", flags(true), 10008, true, M::kChecked},
    {"Stats unchecked", flags(false), 10008, true, M::kUnchecked},
    {"Directories checked", flags(true), 10051, true, M::kChecked},
    {"Old slider order checked", flags(true), 10009, true, M::kChecked},
    {"Delete path disabled with the game folder alone", paths(1), 10053, false, M::kNone},
    {"Delete path enabled with an added path", paths(2), 10053, true, M::kNone},
    {"Delete all paths always", paths(1), 10047, true, M::kNone},
    {"Choose library without poses", flags(false), 10056, false, M::kNone},
    {"Choose library with poses", flags(true), 10056, true, M::kNone},
    {"Save keyframes without an animation", animation(-1), 10021, false, M::kNone},
    {"Save keyframes on keyframes", animation(1), 10021, true, M::kNone},
    {"Add keyframe on CFP", animation(2), 10026, false, M::kNone},
    {"Move keyframe on keyframes", animation(1), 10027, true, M::kNone},
    {"Scale on keyframes", animation(1), 10028, true, M::kNone},
    {"Convert on keyframes", animation(1), 10023, true, M::kNone},
    {"Convert on a static pose", animation(0), 10023, false, M::kNone},
    {"Save CFP on CFP", animation(2), 10030, true, M::kNone},
    {"Save CFP As on CFP", animation(2), 10031, true, M::kNone},
    {"Save CFP on a CFP clip", animation(4), 10030, false, M::kNone},
    {"Save CFP As on keyframes", animation(1), 10031, false, M::kNone},
    {"Trim without limits", animation(2), 10057, false, M::kNone},
    {"Trim with limits", animation(2, true), 10057, true, M::kNone},
    {"Trim of a clip with limits", animation(4, true), 10057, false, M::kNone},
    {"Load CFP always", animation(-1), 10048, true, M::kNone},
    {"Export OBJ always", TCommandState{}, 10036, true, M::kNone},
    {"About always", TCommandState{}, 128, true, M::kNone},
};

TEST(CommandRules, EachCommandFollowsItsRule) {
  for (const TRuleCase& c : kCases) {
    const TCommandUi ui = commandUi(c.id, c.state);
    EXPECT_EQ(ui.enabled, c.enabled) << c.what;
    EXPECT_EQ(ui.mark, c.mark) << c.what;
  }
}

// Every menu item has one rule: radio items a radio mark, check items a check mark, the
// others none (the Tools menu marks its own items).
TEST(CommandRules, MarksFollowTheMenuKinds) {
  // One state is enough, since kUnchecked also counts as a mark: a check item that is off must
  // still not return kNone.
  const TCommandState s = flags(true);
  for (const TMenuEntry& e : menuBarEntries()) {
    // Popups and ends are structure, not commands; ids 10100 to 10199 are left out.
    if (e.kind == TMenuKind::kPopup || e.kind == TMenuKind::kEnd || (e.id >= 10100 && e.id < 10200))
      continue;
    const bool marked = commandUi(e.id, s).mark != M::kNone;
    EXPECT_EQ(marked, e.kind == TMenuKind::kRadio || e.kind == TMenuKind::kCheck) << e.text;
  }
}

}  // namespace
