// What the keyframe commands share: a pose as the cfp command prints it, a keyframe
// animation as `kfd show` prints it, and the skeleton and skill arguments.
#pragma once

#include <string>
#include <vector>

#include "Cli.h"
#include "animation/Animation.h"
#include "model/Skeleton.h"

// {"translations": [[x, y, z], [x, y, z]], "rotations": [[w, x, y, z], ...]}
nlohmann::json cliPose(const TPose& pose);
// The pose with its key time as "time".
nlohmann::json cliKeyPose(const TPose& pose);
// kind, keys, span, length (frames), bounce, start and end pose names, the key poses, and
// the pose after one step of each of the times from time 0.
nlohmann::json cliKeyframeDocument(TAnimation& animation, const std::vector<int>& stepsMs);

// Takes --skeleton SKEL out of args and loads it as skeleton 0; 0 when usable, else the exit
// code (a usage error or the loader's message).
int cliTakeSkeleton(TCliArgs& args, const char* usage, TSkeletonList& skeletons);
