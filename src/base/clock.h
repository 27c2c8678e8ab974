// The time seam of the route client and its transport: the monotonic clock and sleeping.
//
// The rate limiter, the per-host backoff, the waits between attempts and the caches of the
// token file and the client certificate files read the time and sleep only through a Clock, so
// tests drive them with a fake clock instead of waiting. (Plugin credential expiry is wall-clock
// time and has its own seam, WallClock.)
#ifndef PUBLISH_ROUTE_BASE_CLOCK_H_
#define PUBLISH_ROUTE_BASE_CLOCK_H_

#include <chrono>

namespace pr {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Blocks the caller for `duration`; returns at once for zero or negative durations.
  virtual void Sleep(std::chrono::nanoseconds duration) = 0;
};

// The process's real clock (std::chrono::steady_clock and std::this_thread::sleep_for). Lives
// until the process ends.
Clock& SystemClock();

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_CLOCK_H_
