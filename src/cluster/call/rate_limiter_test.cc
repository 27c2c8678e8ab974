#include "cluster/call/rate_limiter.h"

#include <gtest/gtest.h>

#include "base/fake_clock_test_util.h"

namespace pr::cluster {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TokenBucketTest, StartsFullThenWaitsForTheRefill) {
  FakeClock clock;
  TokenBucket bucket(5, 10, clock);
  for (int i = 0; i < 10; ++i) bucket.Accept();
  EXPECT_EQ(std::vector<nanoseconds>(10, nanoseconds(0)), clock.sleeps);

  // The eleventh token is a fifth of a second away at 5 per second, the next one another fifth.
  clock.sleeps.clear();
  bucket.Accept();
  bucket.Accept();
  EXPECT_EQ((std::vector<nanoseconds>{milliseconds(200), milliseconds(200)}), clock.sleeps);
}

TEST(TokenBucketTest, RefillsWithTimeButNeverBeyondTheBurst) {
  FakeClock clock;
  TokenBucket bucket(2, 3, clock);
  for (int i = 0; i < 3; ++i) bucket.Accept();
  clock.Advance(std::chrono::seconds(60));  // far more than needed to fill 3 tokens
  clock.sleeps.clear();
  for (int i = 0; i < 4; ++i) bucket.Accept();
  EXPECT_EQ(
      (std::vector<nanoseconds>{nanoseconds(0), nanoseconds(0), nanoseconds(0), milliseconds(500)}),
      clock.sleeps);

  // The next token is due half a second after the last one; a quarter of it has passed.
  clock.Advance(milliseconds(250));
  clock.sleeps.clear();
  bucket.Accept();
  EXPECT_EQ(std::vector<nanoseconds>{milliseconds(250)}, clock.sleeps);
}

TEST(TokenBucketTest, DefaultsAndNoLimiter) {
  FakeClock clock;
  EXPECT_EQ(nullptr, MakeRateLimiter(-1, 0, clock));

  // QPS 0 and burst 0 are 5 per second and 10 tokens.
  std::shared_ptr<TokenBucket> bucket = MakeRateLimiter(0, 0, clock);
  ASSERT_NE(nullptr, bucket);
  for (int i = 0; i < 11; ++i) bucket->Accept();
  EXPECT_EQ(nanoseconds(0), clock.sleeps[9]);
  EXPECT_EQ(milliseconds(200), clock.sleeps[10]);

  // Explicit values are kept: 1 token, 4 per second.
  FakeClock other;
  bucket = MakeRateLimiter(4, 1, other);
  bucket->Accept();
  bucket->Accept();
  EXPECT_EQ((std::vector<nanoseconds>{nanoseconds(0), milliseconds(250)}), other.sleeps);
}

}  // namespace
}  // namespace pr::cluster
