/*
 * Carries out the tool commands on the world's current figure or on the view's onion skin. Run
 * asks State first and calls a handler only for an enabled command, so the handlers use the figure
 * and view_ without testing for null. The handlers gather numbers and choices from dialogs, then
 * hand the figure's animation to free functions that do the mirroring, mending or blending.
 * Cancelling a number or choice dialog ends the command with the figure unchanged.
 */
#include "shell/ui/ToolsMenu.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>

#include <string>
#include <vector>

#include "animation/AnimationBlend.h"
#include "animation/AnimationMirror.h"
#include "animation/LoopSeam.h"
#include "model/PoseMirror.h"
#include "poselib/PoseBlend.h"
#include "render/ui/SimFrame.h"
#include "scene/World.h"
#include "shell/CommandTable.h"

namespace {

// A keyframe animation passes only while a.frame finds something at selectedKey; kinds not named
// here give false, which disables the pose mirror for them.
bool onePose(const TAnimation& a) {
  return a.kind == TAnimation::kNone || a.kind == TAnimation::kStaticPose ||
         (a.kind == TAnimation::kKeyframes && a.frame(a.selectedKey));
}

// A figure with nothing to play shows its own pose: that pose becomes the static pose.
void makeStatic(TFigure& figure) {
  if (figure.animation.kind == TAnimation::kNone)
    figure.animation.setStaticPose(figure.pose, nullptr);
}

}  // namespace

bool CToolsMenu::State(int id, bool& enabled, int& checked) const {
  const TFigure* figure = const_cast<TWorld&>(world_).figures.current();
  checked = -1;
  switch (id) {
    case command::kMirrorPose:
      enabled = figure && onePose(figure->animation);
      return true;
    case command::kMirrorAnimation:
      enabled = figure && canMirrorAnimation(figure->animation);
      return true;
    case command::kLoopSeam:
      // A seam needs a last and a first frame that differ. The test also keeps the range in
      // loopSeam valid: with 2 frames it is 1 to 1, with 1 frame it would be 1 to 0.
      enabled =
          figure && playsOwnFrames(figure->animation) && playedFrameCount(figure->animation) > 1;
      return true;
    case command::kBlendPose:
      enabled = figure != nullptr;
      return true;
    case command::kOnionSkin:
      enabled = view_ != nullptr;
      checked = view_ && view_->Scene().onion.shown ? 1 : 0;
      return true;
    case command::kOnionFrames:
      enabled = view_ != nullptr;
      return true;
    default:
      // Here enabled keeps the caller's value, so it means something only when the result is true.
      return false;
  }
}

bool CToolsMenu::Run(int id) {
  bool enabled = false;
  int checked = -1;
  if (!State(id, enabled, checked)) return false;
  // A disabled command still belongs to this menu, so it counts as handled though nothing is done.
  if (!enabled) return true;
  switch (id) {
    case command::kMirrorPose:
      MirrorPose();
      break;
    case command::kMirrorAnimation:
      mirrorAnimation();
      break;
    case command::kLoopSeam:
      loopSeam();
      break;
    case command::kBlendPose:
      blendPose();
      break;
    case command::kOnionSkin:
      view_->Scene().onion.shown = !view_->Scene().onion.shown;
      break;
    case command::kOnionFrames:
      OnionFrames();
      break;
    default:
      break;
  }
  return true;
}

void CToolsMenu::MirrorPose() {
  TFigure* figure = world_.figures.current();
  // The mirroring below works on figure->animation, not on figure->pose, so a figure without an
  // animation needs its pose put there first.
  makeStatic(*figure);
  TPoseMirror mirror;
  mirror.build(world_.skeletons, figure->skeleton);
  mirrorCurrentPose(figure->animation, mirror, [figure] { figure->SaveUndoState(); });
}

void CToolsMenu::mirrorAnimation() {
  TFigure* figure = world_.figures.current();
  TPoseMirror mirror;
  mirror.build(world_.skeletons, figure->skeleton);
  ::mirrorAnimation(figure->animation, mirror);
}

void CToolsMenu::loopSeam() {
  TFigure* figure = world_.figures.current();
  TAnimation& animation = figure->animation;
  const TSeamReport seam = ::loopSeam(animation);
  // A negative worstJoint means no joint to name; the null is replaced by "no joint" before it
  // reaches %s.
  const char* joint =
      seam.worstJoint >= 0 ? world_.skeletons.boneName(figure->skeleton, seam.worstJoint) : nullptr;
  const wxString report = wxString::Format(
      "From the last frame to the first:\n%.2f degrees at %s, %.4f units of translation.",
      static_cast<double>(seam.degrees), joint ? joint : "no joint",
      static_cast<double>(seam.translation));
  if (!seamMendable(animation)) {
    // A bounce plays back into its first frame: what is reported is its turn, not a seam.
    wxMessageBox(report + "\n\nA bounce plays back into its first frame: it has no seam to mend.",
                 "Loop seam", wxOK, parent_);
    return;
  }
  const int frames = playedFrameCount(animation);
  // The last frames offered stop one short of the whole animation: 5 frames give a range of 1 to 4
  // and start at 4, 30 give 1 to 29 and start at 8. Cancelling returns -1.
  const long n =
      wxGetNumberFromUser(report + "\n\nMend the seam over how many of the last frames?", "Frames",
                          "Loop seam", std::min(8, frames - 1), 1, frames - 1, parent_);
  if (n < 1) return;
  if (const char* message = mendLoopSeam(animation, static_cast<int>(n))) {
    wxMessageBox(message, "Loop seam", wxOK, parent_);
  }
}

void CToolsMenu::blendPose() {
  TFigure* figure = world_.figures.current();
  TPoseLibrary& library = *world_.currentPoseLibrary();
  const int skeleton = figure->skeleton;
  wxArrayString poses, subsets;
  for (int n = 0; const char* name = library.poseName(n, skeleton); ++n) poses.Add(name);
  if (poses.empty()) {
    wxMessageBox("The active library has no pose for this figure", "Blend pose", wxOK, parent_);
    return;
  }
  const int pose = wxGetSingleChoiceIndex("Pose to blend in", "Blend pose", poses, parent_);
  if (pose < 0) return;
  // This entry takes row 0, so the library's subsets start at row 1 and a subset above 0 means a
  // named one.
  subsets.Add("<whole pose>");
  for (int n = 0; const char* name = library.subsetName(n, skeleton); ++n) subsets.Add(name);
  const int subset = wxGetSingleChoiceIndex("Apply pose to", "Blend pose", subsets, parent_);
  if (subset < 0) return;
  const long weight = wxGetNumberFromUser("Weight of the library pose, in percent", "Weight",
                                          "Blend pose", 50, 0, 100, parent_);
  if (weight < 0) return;
  // The row in the dialog counts the names listed for this skeleton; the name is looked up again
  // to get the index that pose takes.
  const int index = library.poseIndex(poses[static_cast<size_t>(pose)].utf8_str(), skeleton);
  const TPose* target = library.pose(index);
  if (!target) return;
  // The blend becomes the static pose: an animation with unsaved changes is offered a save
  // first (a static pose keeps its change on the undo list instead).
  const int kind = figure->animation.kind;
  // Without an askSave_ callback the blend goes ahead unasked; an answer of false leaves the
  // animation in place.
  if (kind != TAnimation::kNone && kind != TAnimation::kStaticPose && askSave_ &&
      !askSave_(*figure)) {
    return;
  }
  // A null mask stands for the whole pose.
  const char* mask = subset > 0 ? library.subsetMask(library.subsetIndex(
                                      subsets[static_cast<size_t>(subset)].utf8_str(), skeleton))
                                : nullptr;
  // The percentage becomes a fraction, so 25 is passed as 0.25.
  applyBlendedPose(figure->animation, figure->pose, *target, static_cast<float>(weight) / 100, mask,
                   [figure] { figure->SaveUndoState(); });
}

void CToolsMenu::OnionFrames() {
  TOnionSkin& onion = view_->Scene().onion;
  const long n = wxGetNumberFromUser("CFP frames before and after the one shown", "Frames",
                                     "Onion skin", onion.frames, 1, 100, parent_);
  // Cancelling gives -1, which leaves the earlier frame count in force.
  if (n >= 1) onion.frames = static_cast<int>(n);
}
