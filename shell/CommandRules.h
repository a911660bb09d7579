// When each menu command is enabled and how its mark shows, from a snapshot of what the
// commands look at. The main frame's update-UI handler fills the snapshot and asks here, so
// the rules are one table that runs without a window.
#pragma once

class TWorld;

// What the enabling and marking rules read.
struct TCommandState {
  int speed = 0;                 // the sequencer's play speed code, 0 to 5
  bool sequenceWaits = false;    // the sequencer waits for the user (Step)
  bool blend = true;             // the figure context's blend switch
  bool view = false;             // the 3D view exists
  bool statistics = false;       // the view's statistics flag
  bool showDirectories = false;  // the control panel's copy of the directories option
  bool oldSliderOrder = false;
  int searchPaths = 1;             // the game folder counts as one
  int animationKind = -1;          // the current figure's animation kind, -1 without a figure
  bool trimLimits = false;         // the current figure's animation has trim limits
  bool otherLibraryPoses = false;  // pose library slot 1, 2 or 3 holds a pose
  bool pinFeet = false;            // the control panel's "Pin feet" option
};

// The snapshot of everything the rules read that the world holds; the caller adds the view's
// and the control panel's parts.
TCommandState commandState(const TWorld& world);

enum class TCommandMark { kNone, kUnchecked, kChecked };

struct TCommandUi {
  bool enabled = true;
  TCommandMark mark = TCommandMark::kNone;
};

// The enabled state and mark of a command of the menu; any other identifier is enabled and
// unmarked.
TCommandUi commandUi(int id, const TCommandState& state);
