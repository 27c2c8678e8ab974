/*
 * Checks the parsing of the two variables and the growth, clearing and ageing of the delays per
 * host. FakeSystem supplies both environment and clock, so time moves only through Advance and the
 * limits can be tested to the nanosecond.
 */
#include "cluster/call/backoff.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fake_system_test_util.h"

namespace pr::cluster {
namespace {

using std::chrono::seconds;

// Signs and zero are accepted as they stand, even a negative largest delay. Fractions, units,
// blanks, a lone sign and numbers beyond 64 bits each turn the backoff off.
TEST(BackoffTest, SettingsFromEnvironment) {
  struct Case {
    std::optional<std::string> base;
    std::optional<std::string> duration;
    std::optional<std::pair<int64_t, int64_t>> want;
  } cases[] = {
      {"1", "8", std::make_pair(1, 8)},  {"+2", "-3", std::make_pair(2, -3)},
      {"0", "0", std::make_pair(0, 0)},  {"1", std::nullopt, std::nullopt},
      {std::nullopt, "8", std::nullopt}, {"", "8", std::nullopt},
      {"1.5", "8", std::nullopt},        {"1s", "8", std::nullopt},
      {" 1", "8", std::nullopt},         {"+-1", "8", std::nullopt},
      {"+", "8", std::nullopt},          {"1", "99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base.value_or("(unset)") + " " + c.duration.value_or("(unset)"));
    FakeSystem system;
    // A nullopt leaves the variable unset, which is a different case from setting it to the empty
    // text.
    if (c.base) system.SetEnv(kBackoffBaseVariable, *c.base);
    if (c.duration) system.SetEnv(kBackoffDurationVariable, *c.duration);
    std::optional<BackoffSettings> got = BackoffFromEnvironment(system);
    // Both sides must agree before `c.want` is read below.
    ASSERT_EQ(c.want.has_value(), got.has_value());
    if (got) {
      EXPECT_EQ(seconds(c.want->first), got->first);
      EXPECT_EQ(seconds(c.want->second), got->largest);
    }
  }
}

TEST(BackoffTest, DoublesUpToTheLargestDelayAndClearsOnOtherAnswers) {
  FakeSystem system;
  HostBackoff backoff({seconds(1), seconds(5)}, system);
  EXPECT_EQ(seconds(0), backoff.Delay("h:1"));

  std::vector<int64_t> delays;
  // The fourth answer would double 4 to 8 and is held at 5; the fifth stays there.
  for (int status : {503, 429, 500, 502, 599}) {
    backoff.Update("h:1", status);
    delays.push_back(backoff.Delay("h:1").count());
  }
  EXPECT_EQ((std::vector<int64_t>{1, 2, 4, 5, 5}), delays);
  EXPECT_EQ(seconds(0), backoff.Delay("h:2"));  // each host and port on its own

  // 499 is the last code below the overloaded range, and 0 means no answer came. The 503 before
  // each one makes sure there is a delay to clear.
  for (int status : {201, 404, 499, 0}) {
    SCOPED_TRACE(status);
    backoff.Update("h:1", 503);
    backoff.Update("h:1", status);
    EXPECT_EQ(seconds(0), backoff.Delay("h:1"));
  }
}

TEST(BackoffTest, StartsOverAfterTwiceTheLargestDelay) {
  FakeSystem system;
  HostBackoff backoff({seconds(1), seconds(5)}, system);
  backoff.Update("h", 503);
  backoff.Update("h", 503);
  // The time counts from the second update, and the comparison is strict, so the delay goes from 2
  // to 4.
  system.Advance(seconds(10));  // exactly twice: still doubling
  backoff.Update("h", 503);
  EXPECT_EQ(seconds(4), backoff.Delay("h"));
  // One nanosecond more than twice 5 seconds since the last update, so the entry starts again at
  // 1.
  system.Advance(seconds(10) + std::chrono::nanoseconds(1));
  backoff.Update("h", 503);
  EXPECT_EQ(seconds(1), backoff.Delay("h"));
}

TEST(BackoffTest, HugeDelaysSaturate) {
  FakeSystem system;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The first delay is 2^62 seconds. Doubling gives 2^63, one more than int64_t can hold, so the
  // second update must yield the limit.
  HostBackoff backoff({seconds(kMax / 2 + 1), seconds(kMax)}, system);
  backoff.Update("h", 503);
  backoff.Update("h", 503);
  EXPECT_EQ(seconds(kMax), backoff.Delay("h"));
}

}  // namespace
}  // namespace pr::cluster
