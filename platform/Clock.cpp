/*
 * Cuts the steady clock's count to 32 bits; changing the system time doesn't shift it.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

uint32_t milliseconds() {
  using namespace std::chrono;
  const auto now = steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace platform
