#include "cluster/call/rate_limiter.h"

#include <gtest/gtest.h>

#include "base/fake_system_test_util.h"

namespace pr::cluster {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(TokenBucketTest, StartsFullThenWaitsForTheRefill) {
  FakeSystem system;
  TokenBucket bucket(5, 10, system);
  for (int i = 0; i < 10; ++i) bucket.Accept();
  EXPECT_EQ(std::vector<nanoseconds>(10, nanoseconds(0)), system.sleeps);

  // The eleventh token is a fifth of a second away at 5 per second, the next one another fifth.
  system.sleeps.clear();
  bucket.Accept();
  bucket.Accept();
  EXPECT_EQ((std::vector<nanoseconds>{milliseconds(200), milliseconds(200)}), system.sleeps);
}

TEST(TokenBucketTest, RefillsWithTimeButNeverBeyondTheBurst) {
  FakeSystem system;
  TokenBucket bucket(2, 3, system);
  for (int i = 0; i < 3; ++i) bucket.Accept();
  system.Advance(std::chrono::seconds(60));  // far more than needed to fill 3 tokens
  system.sleeps.clear();
  for (int i = 0; i < 4; ++i) bucket.Accept();
  EXPECT_EQ(
      (std::vector<nanoseconds>{nanoseconds(0), nanoseconds(0), nanoseconds(0), milliseconds(500)}),
      system.sleeps);

  // The next token is due half a second after the last one; a quarter of it has passed.
  system.Advance(milliseconds(250));
  system.sleeps.clear();
  bucket.Accept();
  EXPECT_EQ(std::vector<nanoseconds>{milliseconds(250)}, system.sleeps);
}

TEST(TokenBucketTest, DefaultsAndNoLimiter) {
  FakeSystem system;
  EXPECT_EQ(nullptr, MakeRateLimiter(-1, 0, system));

  // QPS 0 and burst 0 are 5 per second and 10 tokens.
  std::shared_ptr<TokenBucket> bucket = MakeRateLimiter(0, 0, system);
  ASSERT_NE(nullptr, bucket);
  for (int i = 0; i < 11; ++i) bucket->Accept();
  EXPECT_EQ(nanoseconds(0), system.sleeps[9]);
  EXPECT_EQ(milliseconds(200), system.sleeps[10]);

  // Explicit values are kept: 1 token, 4 per second.
  FakeSystem other;
  bucket = MakeRateLimiter(4, 1, other);
  bucket->Accept();
  bucket->Accept();
  EXPECT_EQ((std::vector<nanoseconds>{nanoseconds(0), milliseconds(250)}), other.sleeps);
}

}  // namespace
}  // namespace pr::cluster
