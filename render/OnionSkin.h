// The onion skin: faint ghosts of the current figure at the poses just before and after the
// one shown, so that the motion can be seen while posing.
//
// Rules:
// - A keyframe animation shows its previous and next key: the last key whose time is before
//   the frame shown and the first key whose time is after it (the frame shown is the current
//   time's frame, mirrored in the backward half of a bounce). A key missing on one side
//   gives no ghost there.
// - A CFP animation shows the frames `frames` before and after the frame shown, those that
//   exist.
// - Other kinds (a static pose, clips of a sequence) show no ghosts.
// - Off by default; a capture never shows the ghosts unless inCaptures is set.
#pragma once

#include "model/Pose.h"

class TAnimation;

struct TOnionSkin {
  bool shown = false;
  int frames = 3;  // CFP frames before and after
  bool inCaptures = false;
  // Red, green, blue and opacity of the ghosts.
  float colour[4] = {0.55f, 0.75f, 1.0f, 0.35f};

  // Whether a frame draws the ghosts (a capture of it pending or not).
  bool drawn(bool capturing) const { return shown && (!capturing || inCaptures); }
};

// The ghost poses (at most two, the earlier first) into out; their number.
int onionPoses(const TAnimation& animation, int frames, TPose out[2]);
