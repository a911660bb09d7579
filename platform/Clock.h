// The program's millisecond clock: a 32-bit count that wraps, like the multimedia timer.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; wraps at 2^32. Differences of two readings taken
// as unsigned values give the elapsed time across a wrap.
uint32_t milliseconds();

}  // namespace platform
