// Mirroring animations left to right (the pose rules are TPoseMirror's).
//
// - mirrorAnimation mirrors every frame of the current clip: the static pose, every key of a
//   keyframe animation (key times kept), every frame of a CFP animation. A CFP animation's
//   rotated joints gain the partners of the joints it animates, so the mirrored frames are
//   all saved. Mirroring is its own inverse, so a whole animation is undone by mirroring it
//   again; it is not put on the undo list.
// - mirrorCurrentPose mirrors one pose: the static pose (kind 0) or the selected key (kind
//   1). It records the pose on the figure's undo list first, as a joint edit does (undo is
//   told through recordUndo, called when the animation has begun a whole-pose change).
#pragma once

#include <functional>

class TAnimation;
class TPoseMirror;

// Whether mirrorAnimation takes the animation: frames of its own (playsOwnFrames), at least
// one.
bool canMirrorAnimation(const TAnimation& animation);
// false (nothing changed) when canMirrorAnimation is not.
bool mirrorAnimation(TAnimation& animation, const TPoseMirror& mirror);
// false (nothing changed) for other kinds or without the pose.
bool mirrorCurrentPose(TAnimation& animation, const TPoseMirror& mirror,
                       const std::function<void()>& recordUndo = {});
