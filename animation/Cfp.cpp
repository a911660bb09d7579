/*
 * Builds the delta table on first use and maps codes to deltas and back. Both directions read the
 * same table, so a code found by deltaCode gives its value back through delta.
 */
#include "animation/Cfp.h"

#include <array>
#include <cmath>

namespace cfp {
namespace {

std::array<float, kDeltaCount> makeTable() {
  std::array<float, kDeltaCount> table{};
  for (int i = 0; i < kDeltaCount; ++i) {
    const double n = i - 126;
    const double magnitude = std::round(3.9676e-10 * n * n * n * n * 1e7) / 1e7;
    table[static_cast<size_t>(i)] = static_cast<float>(i < 126 ? -magnitude : magnitude);
  }
  return table;
}

const std::array<float, kDeltaCount>& table() {
  static const std::array<float, kDeltaCount> entries = makeTable();
  return entries;
}

}  // namespace

float delta(int code) {
  return (code >= 0 && code < kDeltaCount) ? table()[static_cast<size_t>(code)] : 0.0f;
}

// Relies on the entries never decreasing. Steps shrink from 64 to 1: 0.1000023 visits 128, 192,
// 224, 240, 248 and matches at 252.
int deltaCode(float d) {
  const std::array<float, kDeltaCount>& entries = table();
  int index = 128;
  int step = 128;
  for (;;) {
    const float entry = entries[static_cast<size_t>(index)];
    if (std::fabs(static_cast<double>(d) - static_cast<double>(entry)) < kSameValue) return index;
    step /= 2;
    if (step == 0) return -1;
    if (d < entry) {
      index -= step;
    } else if (d > entry) {
      index += step;
    }
    // Steps upward from 128 could otherwise pass the last entry, 252.
    if (index < 0 || index >= kDeltaCount) return -1;
  }
}

}  // namespace cfp
