// The CFP sample stream: headerless compressed floats, one run of F samples per animated
// component of every animated joint (translations x, y, z of the translated joints, then
// rotations x, y, z, w of the rotated joints; each joint's frame 0 first).
//
// Codes, each giving the value of one or more consecutive samples:
//   255, float32        the current value becomes the float (one sample)
//   254, 16-bit count k  the current value holds for this sample and the k after it
//   0..252               the current value grows by the delta table's entry (one sample)
// The current value starts at 0 and is carried across all runs; 253 is never written.
#pragma once

#include <cstdint>

namespace cfp {

constexpr uint8_t kFullValue = 255;
constexpr uint8_t kRepeat = 254;
constexpr uint8_t kUnused = 253;
constexpr int kDeltaCount = 253;
// The longest repeat one code can give: the writer never emits a count above this.
constexpr int kMaxRepeatCount = 32767;
// Two values closer than this are the same value.
constexpr double kSameValue = 1e-6;

// Entry i = s * 3.9676e-10 * (i - 126)^4 rounded to 7 decimals, s = -1 below 126 and +1
// from 126 on. 0 for a code outside 0..252.
float delta(int code);
// The code whose entry is within 1e-6 of d, by the writer's binary search from entry 128;
// -1 when there is none.
int deltaCode(float d);

}  // namespace cfp
