// The clock of the benchmarks: the CPU time of the whole process, every thread of it, in user
// and system mode. A ratio of two such times is a ratio of work per core, whatever the load of
// the machine and however many threads the measured code may start; `make bench` runs each
// benchmark on one core.
#pragma once

#include <chrono>
#include <ctime>

struct TCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TCpuClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return time_point(duration(static_cast<rep>(t.tv_sec) * 1000000000 + t.tv_nsec));
  }
};
