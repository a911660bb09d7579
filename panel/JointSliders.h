// What the joint sliders hand to a figure: the turn or move that a change of the three
// slider positions stands for.
//
// Rotation rules (jointSliderRotation), in single precision: each of the three angles x, y, z
// (degrees) is brought into -180..180 once (360 added below -180, taken away above 180),
// turned into radians, raised by 2 pi when negative, and halved. With sx, cx the sine and
// cosine of x's half angle (likewise y, z) the quaternion (w, x, y, z) is
//   (cx cy cz + sx sy sz,  sx cy cz - cx sy sz,  cx sy cz + sx cy sz,  cx cy sz - sx sy cz).
// So a change of 360 degrees (a jump of the whole slider at the coarsest step) is no turn.
//
// Move rules (jointSliderMove): the vector (0, 2 x / 180, y / 180, 2 z / 180), whose last
// three values are the move.
#pragma once

#include "model/Math.h"

// Degrees per slider unit of the step sizes "Course", "Medium" and "Fine".
inline constexpr float kJointSliderSteps[3] = {3.6f, 1.2f, 0.2f};

TQuaternion jointSliderRotation(float x, float y, float z);
TQuaternion jointSliderMove(float x, float y, float z);
