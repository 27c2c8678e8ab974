/*
 * Compares FormatDuration with exact texts for each unit, for mixed units and for the sign.
 */
#include "cluster/call/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace pr::cluster {
namespace {

// Once a larger unit appears, the smaller ones are written even when zero, as in "2h0m0s", while
// trailing zeros of a fraction are dropped. The last row is the one value whose magnitude does not
// fit in int64_t.
TEST(DurationTextTest, Formats) {
  using namespace std::chrono;
  struct Case {
    nanoseconds duration;
    const char* want;
  } cases[] = {
      {seconds(30), "30s"},
      {seconds(90), "1m30s"},
      {seconds(60), "1m0s"},
      {hours(2), "2h0m0s"},
      {hours(1) + minutes(2) + milliseconds(3500), "1h2m3.5s"},
      {milliseconds(1500), "1.5s"},
      {seconds(1) + nanoseconds(1), "1.000000001s"},
      {milliseconds(250), "250ms"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(2500), "2.5\u00b5s"},
      {nanoseconds(7), "7ns"},
      {nanoseconds(0), "0s"},
      {-seconds(90), "-1m30s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, FormatDuration(c.duration));
  }
}

}  // namespace
}  // namespace pr::cluster
