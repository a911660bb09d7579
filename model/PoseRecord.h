// The text form of one pose, shared by keyframe files and pose library files:
//
//   <morph>                      optional: one "number weight" line per morph weight
//   3 0.250000
//   </morph>
//   Time 12 29                   key time (a pose library writes the skeleton slot), joints J
//   | x y z |                    translation of joint 0, then of joint 1
//   | x y z |
//   | x y z w |                  J rotation lines, joint 0 first, as quaternion x, y, z, w
//
// Reals are written "%9.6f". Reading accepts, before the "Time" line, a morph block and any
// other block "<tag>" ... "</tag>" (tag at most 50 characters, compared without case), which
// is skipped; anything else before "Time" is an error.
#pragma once

#include <string>
#include <vector>

#include "model/Pose.h"

class TByteCursor;
class TTokenLine;

// Appends one record for the pose's first jointCount joints. The morph block is written only
// when withMorphs is set and the pose holds at least one weight.
void writePoseRecord(std::string& out, const TPose& pose, int time, int jointCount,
                     bool withMorphs);

// Reads one record from the text. On success the pose holds J joints (its bone count), both
// translations and the rotations read, and time is the "Time" line's first number (0 when
// absent; J is 29 when absent). Morph weight lines are kept only with a morph map (file
// number -> morph number; numbers outside the map or mapped to -1 are dropped); without one the
// pose's weights are left as they are. False on any format error: a line other than a block before
// "Time", a "Time" line of more than three items or a joint count outside 0..42, a
// translation line of other than 5 items or a rotation line of other than 6, or the end of
// the text inside the record.
bool readPoseRecord(TByteCursor& text, TTokenLine& line, TPose& pose, int& time,
                    const std::vector<int>* morphMap);
