/*
 * Works out how menu commands are shown in two steps that need no window. commandState copies what
 * the world holds into a plain snapshot, and the caller then sets the view's and the control
 * panel's fields, which otherwise keep their defaults. commandUi looks at nothing but the
 * identifier and that snapshot, and returns the enabled state and the mark.
 */
#include "shell/CommandRules.h"

#include "animation/Animation.h"
#include "scene/World.h"
#include "shell/CommandTable.h"

TCommandState commandState(const TWorld& world) {
  TCommandState s;
  s.speed = world.sequencer.speed;
  s.sequenceWaits = world.sequencer.state == TSequencer::kWaiting;
  s.blend = world.context.blend != 0;
  s.oldSliderOrder = world.context.oldSliderOrder;
  s.searchPaths = world.catalogue.searchPathCount();
  if (const TFigure* figure = world.figures.current()) {
    s.animationKind = figure->animation.kind;
    s.trimLimits = figure->animation.hasTrimLimits();
  }
  // The loop starts at 1, so poses held in slot 0 alone leave kChoosePoseLibrary disabled.
  for (int slot = 1; slot < TWorld::kPoseLibraries; ++slot) {
    if (world.poseLibraries[slot].poseCount() > 0) s.otherLibraryPoses = true;
  }
  return s;
}

namespace {
TCommandMark markOf(bool on) {
  return on ? TCommandMark::kChecked : TCommandMark::kUnchecked;
}
}  // namespace

TCommandUi commandUi(int id, const TCommandState& s) {
  using namespace command;
  TCommandUi ui;
  // The speed identifiers follow the order of the speed codes without a gap, so the difference is
  // the code: 10005 - 10000 gives 5, which is checked when the speed is 5. Renumbering them would
  // move the marks.
  if (id >= kSpeedNormal && id <= kSpeedSingleStep) {
    ui.mark = markOf(s.speed == id - kSpeedNormal);
    return ui;
  }
  const bool keyframes = s.animationKind == TAnimation::kKeyframes;
  const bool cfp = s.animationKind == TAnimation::kCfp;
  switch (id) {
    case kStep:
      ui.enabled = s.speed == TSequencer::kSingleStep || s.sequenceWaits;
      break;
    case kShowBlend:
      ui.mark = markOf(s.blend);
      break;
    case kShowStats:
      ui.mark = markOf(s.view && s.statistics);
      break;
    case kShowDirectories:
      ui.mark = markOf(s.showDirectories);
      break;
    case kOldSliderOrder:
      ui.mark = markOf(s.oldSliderOrder);
      break;
    case kPinFeet:
      ui.mark = markOf(s.pinFeet);
      break;
    case kExportBvh:
      ui.enabled = keyframes || cfp;
      break;
    case kDeletePath:
      // The game folder is counted too, so a count of 1 leaves no added path to delete.
      ui.enabled = s.searchPaths > 1;
      break;
    case kChoosePoseLibrary:
      ui.enabled = s.otherLibraryPoses;
      break;
    case kSaveKeyframes:
    case kAddKeyframe:
    case kMoveKeyframe:
    case kScaleAnimation:
    case kConvertToCfp:
      ui.enabled = keyframes;
      break;
    case kSaveKeyframesAs:
      // The keys of a keyframe animation, or a CFP animation's frames as keys.
      ui.enabled = keyframes || cfp;
      break;
    case kSaveCfp:
    case kSaveCfpAs:
      ui.enabled = cfp;
      break;
    case kTrimCfp:
      ui.enabled = cfp && s.trimLimits;
      break;
    default:
      break;
  }
  return ui;
}
