// A pose as the commands print it: {"translations": [[x,y,z],[x,y,z]], "rotations":
// [[w,x,y,z], ...]} with one rotation per joint the pose holds.
#pragma once

#include <nlohmann/json.hpp>

#include "model/Pose.h"

nlohmann::json cliPose(const TPose& pose);
