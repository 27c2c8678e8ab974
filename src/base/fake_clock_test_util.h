// A Clock for tests: time stands still until Sleep or Advance moves it, and every Sleep is
// recorded, so waits are asserted exactly without the test ever waiting.
#ifndef PUBLISH_ROUTE_BASE_FAKE_CLOCK_TEST_UTIL_H_
#define PUBLISH_ROUTE_BASE_FAKE_CLOCK_TEST_UTIL_H_

#include <chrono>
#include <vector>

#include "base/clock.h"

namespace pr {

class FakeClock : public Clock {
 public:
  TimePoint Now() override { return now_; }
  void Sleep(std::chrono::nanoseconds duration) override {
    sleeps.push_back(duration);
    if (duration > std::chrono::nanoseconds::zero()) now_ += duration;
  }
  void Advance(std::chrono::nanoseconds duration) { now_ += duration; }

  std::vector<std::chrono::nanoseconds> sleeps;  // every Sleep call, in order

 private:
  TimePoint now_ = TimePoint() + std::chrono::hours(1000);
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_FAKE_CLOCK_TEST_UTIL_H_
