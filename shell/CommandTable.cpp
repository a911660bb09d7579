/*
 * Holds the menu bar, the keyboard shortcuts and the list of working commands as constant tables,
 * and hands them out through three small functions. Identifiers tie the tables together: a menu
 * entry and a shortcut start the same command when their identifiers are equal. Being listed in
 * the menu does not make a command work; commandBuilt decides that from its own list. The tables
 * are never changed at run time, so the functions may be called in any order.
 */
#include "shell/CommandTable.h"

#include <algorithm>
#include <array>

namespace {

// A flat list that describes a tree: kPopup goes one level down and kEnd one level up, so each
// popup needs its own end. Speed, for example, opens inside File, and after its end the Step item
// belongs to File again. The text of an end is null and must not be read. Most identifiers are
// plain numbers that repeat the constants in the header, so a change has to be made in both
// places. The speed entries must keep 10000 to 10005 in this order, because commandUi subtracts
// the first to get the speed code.
constexpr TMenuEntry kMenuBar[] = {
    {TMenuKind::kPopup, 0, "&File"},
    {TMenuKind::kItem, 128, "&About\tF1"},
    {TMenuKind::kPopup, 0, "&Speed"},
    {TMenuKind::kRadio, 10000, "&Normal\treturn"},
    {TMenuKind::kRadio, 10001, "* &4"},
    {TMenuKind::kRadio, 10002, "* &2"},
    {TMenuKind::kRadio, 10003, "&Half"},
    {TMenuKind::kRadio, 10004, "&Quarter"},
    {TMenuKind::kRadio, 10005, "&Single step"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kItem, 10006, "S&tep\tF5"},
    {TMenuKind::kPopup, 0, "&Options"},
    {TMenuKind::kCheck, 10007, "Show &Blend"},
    {TMenuKind::kCheck, 10008, "Show &Stats"},
    {TMenuKind::kCheck, 10051, "Show &directories in droplist"},
    {TMenuKind::kItem, 10052, "Show directory &list "},
    {TMenuKind::kCheck, 10009, "Use &old slider order"},
    {TMenuKind::kItem, 10045, "Advanced &graphics options"},
    {TMenuKind::kItem, 10044, "&Add file search path"},
    {TMenuKind::kItem, 10053, "Delete &path"},
    {TMenuKind::kItem, 10047, "D&elete all paths"},
    {TMenuKind::kItem, 10010, "&Reload file lists"},
    {TMenuKind::kItem, 10013, "Reset &Camera/Light Defaults"},
    {TMenuKind::kItem, 10050, "Reset &world offset"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "Screen &Capture"},
    {TMenuKind::kItem, 10011, "&Full size..."},
    {TMenuKind::kItem, 10012, "&Half size..."},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kItem, 10049, "Exit - &No save"},
    {TMenuKind::kItem, 57665, "E&xit"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Static"},
    {TMenuKind::kItem, 10014, "&New Pose Library"},
    {TMenuKind::kItem, 10015, "&Load Pose Library"},
    {TMenuKind::kItem, 10016, "&Save Pose Library"},
    {TMenuKind::kItem, 10017, "Save &As Pose Library"},
    {TMenuKind::kItem, 10056, "&Choose Pose Library"},
    {TMenuKind::kItem, 10055, "&Rename Pose Library"},
    {TMenuKind::kItem, 10018, "Select &Pose"},
    {TMenuKind::kItem, 10019, "Save Pose &To Library"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&KeyFrame"},
    {TMenuKind::kItem, 10020, "&Load Keyframe Animation"},
    {TMenuKind::kItem, 10021, "&Save Keyframe Animation"},
    {TMenuKind::kItem, 10022, "Save Keyframe Animation &As"},
    {TMenuKind::kItem, 10024, "New Animation: &Bounce"},
    {TMenuKind::kItem, 10025, "New Animation: &Tranlation"},
    {TMenuKind::kItem, 10026, "Add &Keyframe"},
    {TMenuKind::kItem, 10027, "&Move Keyframe"},
    {TMenuKind::kItem, 10028, "Scal&e Animation"},
    {TMenuKind::kItem, 10023, "Convert to &CFP"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Animation"},
    {TMenuKind::kItem, 10048, "&Load CFP Animation"},
    {TMenuKind::kItem, 10029, "Load Animation from &File"},
    {TMenuKind::kItem, 10030, "&Save CFP Animation"},
    {TMenuKind::kItem, 10031, "Save CFP Animation &As"},
    {TMenuKind::kItem, 10057, "&Trim CFP Animation"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Props/Hands"},
    {TMenuKind::kItem, 10032, "Change &Left Hand"},
    {TMenuKind::kItem, 10033, "Change &Right Hand"},
    {TMenuKind::kItem, 10035, "&Clear Props"},
    {TMenuKind::kItem, 10034, "&Add Props"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Import/Export"},
    {TMenuKind::kItem, 10036, "&Export OBJ"},
    {TMenuKind::kItem, 10037, "&Import OBJ"},
    {TMenuKind::kPopup, 0, "Export &MDL"},
    {TMenuKind::kItem, 10091, "&Static Figure"},
    {TMenuKind::kItem, 10092, "&Animated Figure"},
    {TMenuKind::kItem, 10089, "Static &Head"},
    {TMenuKind::kItem, 10090, "Animated H&ead"},
    {TMenuKind::kItem, 10093, "Static Figure - E&xclude Head"},
    {TMenuKind::kItem, 10094, "Animated Figure -  Ex&clude Head"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kItem, 10038, "Export &Head SKN"},
    {TMenuKind::kItem, 10039, "Export &Body SKN"},
    {TMenuKind::kItem, 10040, "Export &Left-hand SKN"},
    {TMenuKind::kItem, 10041, "Export &Right-hand SKN"},
    {TMenuKind::kItem, 10042, "Export &Prop SKN"},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Tools"},
    {TMenuKind::kItem, command::kMirrorPose, "&Mirror Pose"},
    {TMenuKind::kItem, command::kMirrorAnimation, "Mirror &Animation"},
    {TMenuKind::kItem, command::kLoopSeam, "&Loop Seam..."},
    {TMenuKind::kItem, command::kBlendPose, "&Blend Pose..."},
    {TMenuKind::kCheck, command::kOnionSkin, "&Onion Skin"},
    {TMenuKind::kItem, command::kOnionFrames, "Onion Skin &Frames..."},
    {TMenuKind::kEnd, 0, nullptr},
    {TMenuKind::kPopup, 0, "&Help"},
    {TMenuKind::kItem, 128, "&About"},
    {TMenuKind::kItem, 1090, "&Help"},
    {TMenuKind::kItem, 10043, "&Diagnostics"},
    {TMenuKind::kEnd, 0, nullptr},
};

// The key names after the tab in the menu texts are only labels; these entries make the binding. A
// changed key therefore needs both edits. F2 has no label to match, as kBeep is not in the menu.
constexpr TAccelerator kAccelerators[] = {
    {TAcceleratorKey::kF1, command::kAbout},
    {TAcceleratorKey::kF2, command::kBeep},
    {TAcceleratorKey::kF5, command::kStep},
    {TAcceleratorKey::kEnter, command::kSpeedNormal},
};

// The commands whose features exist in this build.
constexpr std::array kBuilt = {
    command::kAbout,      command::kHelp, command::kShowStats,
    command::kExitNoSave, command::kExit, command::kBeep,
};

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run. Its
// length comes from the array type, and a new entry needs no count to be updated.
std::span<const TMenuEntry> menuBarEntries() {
  return kMenuBar;
}

// Like the menu span, a view of static data that the caller need not release.
std::span<const TAccelerator> acceleratorEntries() {
  return kAccelerators;
}

// A plain search, short enough to need no index. Popups and ends, with identifier 0, give false.
// commandUi does not look at this list: it can report Step (10006) as enabled while this returns
// false, so a caller has to ask both.
bool commandBuilt(int id) {
  return std::find(kBuilt.begin(), kBuilt.end(), id) != kBuilt.end();
}
