// Grabbing the figure in the view: picking a joint, turning it by dragging, reaching with a
// hand or a foot, and pinned feet.
#include <cmath>

#include "model/LimbReach.h"
#include "panel/ControlPanelModel.h"
#include "scene/FigurePick.h"
#include "scene/World.h"

namespace {

// Degrees of turn per pixel of a drag.
constexpr float kDegreesPerPixel = 0.5f;

TVector3 originOf(const TMatrix4& m) {
  return {m.m[12], m.m[13], m.m[14]};
}

TMatrix4 axisTurn(const TVector3& axis, float degrees) {
  return axisRotation(axis, degrees * 3.14159265f / 180.0f);
}

// The pose a reach changes: the still pose, or the selected key of a keyframe animation
// (with its frame index); nullptr for other kinds.
TPose* editablePose(TFigure& figure, int keyTime, int& frame) {
  TAnimation& a = figure.animation;
  if (a.kind == TAnimation::kStaticPose) {
    frame = 0;
  } else if (a.kind == TAnimation::kKeyframes) {
    a.selectKeyAt(keyTime);
    frame = a.selectedKey;
  } else {
    return nullptr;
  }
  return a.frame(frame);
}

// Whether bone b lies above both feet (the root or the pelvis, or a joint between).
bool carriesFeet(const TSkeletonList& skeletons, int skeleton, int b, const int feet[2]) {
  for (int k = 0; k < 2; ++k) {
    bool found = false;
    for (int f = feet[k], steps = 0; f >= 0 && steps < kMaxBones; ++steps) {
      if (f == b) found = true;
      const TBoneRecord* bone = skeletons.bone(skeleton, f);
      f = bone ? bone->parent : -1;
    }
    if (!found) return false;
  }
  return true;
}

// The turn of a drag by (dx, dy) pixels about the view's up and right axes, as a change of the
// joint's own rotation (in its parent's frame); false when that frame cannot be inverted.
bool dragChange(const TFigure& figure, const TSkeletonList& skeletons, int joint,
                const TPickRay& ray, int dx, int dy, TMatrix4& change) {
  const TBoneRecord* bone = skeletons.bone(figure.skeleton, joint);
  const TMatrix4& parent = bone && bone->parent >= 0 ? figure.matrices.rotations[bone->parent]
                                                     : figure.matrices.placementRotation;
  TMatrix4 turn = axisTurn(ray.up, kDegreesPerPixel * static_cast<float>(dx));
  turn.applyAfter(axisTurn(ray.right, kDegreesPerPixel * static_cast<float>(dy)));
  TMatrix4 back = parent;
  if (!back.invert()) return false;
  // parent^-1 turn parent
  change = parent;
  change.applyAfter(turn);
  change.applyAfter(back);
  return true;
}

}  // namespace

bool TControlPanelModel::GrabJoint(const TPickRay& ray, bool reach) {
  grab_ = {};
  if (!world_) return false;
  const TJointPick pick = pickJoint(world_->figures, ray.origin, ray.direction);
  if (pick.part < 0 || pick.joint < 0) return false;
  TFigure* figure = world_->figures.figure(pick.figure);
  if (!figure) return false;
  TLimb limb;
  if (reach && !findLimb(world_->skeletons, figure->skeleton, pick.joint, limb)) return false;
  if (pick.figure != selectedFigure_) applyLayout(-1, pick.figure);
  figure = selectedFigure();
  if (!figure || figure->index != pick.figure) return false;
  world_->pickedFigure = pick.figure;
  world_->pickedJoint = pick.joint;
  SelectJointRow(kJointRowsBefore + pick.joint);
  grab_.active = true;
  grab_.reach = reach;
  grab_.figure = pick.figure;
  grab_.joint = pick.joint;
  grab_.plane = originOf(figure->matrices.bones[pick.joint]);
  return true;
}

void TControlPanelModel::DragJoint(const TPickRay& ray, int dx, int dy) {
  TFigure* figure = selectedFigure();
  if (!grab_.active || !figure || figure->index != grab_.figure || (dx == 0 && dy == 0)) return;
  TSkeletonList& skeletons = world_->skeletons;
  if (animationMode() < 0) {
    TPose rest;
    if (skeletons.restPose(figure->skeleton, rest)) figure->animation.setStaticPose(rest, nullptr);
  }
  const bool hadUndo = figure->canUndo();
  TAnimation& animation = figure->animation;
  const int joint = grab_.joint;
  int feet[2];
  findFeet(skeletons, figure->skeleton, feet);
  int frame = 0;
  TPose* pose = editablePose(*figure, keyTime_, frame);
  // Feet are pinned on a still pose or a key; a CFP frame turns as the sliders turn it.
  const bool pin = pose && pinFeet_ && carriesFeet(skeletons, figure->skeleton, joint, feet);

  if (grab_.reach || pin) {
    // Changes of several joints: the drag's undo record holds the whole pose.
    if (!pose) return;
    if (!grab_.changed && animation.beginPoseChange(frame)) figure->SaveUndoState();
    grab_.changed = true;
    const TPose before = *pose;
    if (grab_.reach) {
      // The ray where it crosses the plane through the grabbed point facing the eye.
      const TVector3& d = ray.direction;
      const TVector3 w{grab_.plane.x - ray.origin.x, grab_.plane.y - ray.origin.y,
                       grab_.plane.z - ray.origin.z};
      const float along = d.x * d.x + d.y * d.y + d.z * d.z;
      if (along <= 0) return;
      const float t = (w.x * d.x + w.y * d.y + w.z * d.z) / along;
      TVector3 target{ray.origin.x + t * d.x, ray.origin.y + t * d.y, ray.origin.z + t * d.z};
      TMatrix4 toModel = figure->matrices.placement;
      if (!toModel.invert()) return;
      toModel.transformPoint(target);
      TLimb limb;
      if (findLimb(skeletons, figure->skeleton, joint, limb)) {
        reachJoint(skeletons, figure->skeleton, *pose, limb, target);
      }
    } else {
      TMatrix4 change;
      if (!dragChange(*figure, skeletons, joint, ray, dx, dy, change)) return;
      TMatrix4 local;
      local.setFromQuaternion(pose->rotation(joint));
      local.applyAfter(change);
      pose->setRotation(joint, quaternionFromMatrix(local, pose->rotation(joint)));
      ::pinFeet(skeletons, figure->skeleton, *pose, before, feet);
    }
    animation.unchanged = false;
  } else {
    // One joint: an edit as the sliders make it, the drag's first one its own undo step.
    TMatrix4 change;
    if (!dragChange(*figure, skeletons, joint, ray, dx, dy, change)) return;
    int time = -1, pre = -1, post = -1;
    EditTimes(time, pre, post);
    if (!grab_.changed) animation.hasRecordedRegion = false;
    grab_.changed = true;
    figure->editJoint(joint, quaternionFromMatrix(change), time, pre, post);
  }
  if (!hadUndo) RefreshCharacterTab(false, false, false, false);
}

void TControlPanelModel::ReleaseJoint() {
  grab_.active = false;
  grab_.changed = false;
}

void TControlPanelModel::EditTimes(int& time, int& pre, int& post) const {
  if (animationMode() == kKeyframes) {
    time = keyTime_;
  } else if (animationMode() == kCfp) {
    time = sliders_[4];
    pre = sliders_[3];
    post = sliders_[5];
  }
}

bool TControlPanelModel::PinnedEdit(TFigure& figure, int joint, const TQuaternion& change, int time,
                                    bool first) {
  if (!pinFeet_) return false;
  TSkeletonList& skeletons = world_->skeletons;
  int feet[2];
  findFeet(skeletons, figure.skeleton, feet);
  // Joints -2 and -1 are the moves of the root and the pelvis.
  const int moved = joint < 0 ? joint + 2 : joint;
  if (feet[0] < 0 || feet[1] < 0 || !carriesFeet(skeletons, figure.skeleton, moved, feet)) {
    return false;
  }
  int frame = 0;
  TPose* pose = editablePose(figure, time, frame);
  if (!pose) return false;
  if (first && figure.animation.beginPoseChange(frame)) figure.SaveUndoState();
  const TPose before = *pose;
  figure.animation.applyJointEdit(joint, change, time, -1, -1);
  ::pinFeet(skeletons, figure.skeleton, *pose, before, feet);
  return true;
}

bool TControlPanelModel::PinnedMove(TFigure& figure, int target, TQuaternion& delta, int time,
                                    bool first) {
  if (!pinFeet_) return false;
  TSkeletonList& skeletons = world_->skeletons;
  int feet[2];
  findFeet(skeletons, figure.skeleton, feet);
  if (feet[0] < 0 || feet[1] < 0) return false;
  int frame = 0;
  TPose* pose = editablePose(figure, time, frame);
  if (!pose) return false;
  if (first && figure.animation.beginPoseChange(frame)) figure.SavePlaceUndoState(true);
  TMatrix4 was, now;
  figure.buildPlacement(was, false);
  world_->figures.moveOrTurn(target, delta);
  figure.buildPlacement(now, false);
  if (!now.invert()) return true;
  // From the old model space through the world into the new one.
  TMatrix4 moved = was;
  moved.applyAfter(now);
  const TPose before = *pose;
  ::pinFeet(skeletons, figure.skeleton, *pose, before, feet, &moved);
  figure.animation.unchanged = false;
  return true;
}

std::string TControlPanelModel::pickedJointText() const {
  if (!world_ || world_->pickedJoint < 0) return "";
  const TFigure* figure = world_->figures.figure(world_->pickedFigure);
  if (!figure) return "";
  const char* name = world_->skeletons.boneName(figure->skeleton, world_->pickedJoint);
  return name ? figure->name() + " " + name : "";
}
