/*
 * Checks the repeat decision through RepeatWait alone, one table row for each mix of retry count,
 * status and header value, so the header parsing is covered on the way.
 */
#include "cluster/call/retry.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

TEST(RetryTest, RepeatsOverloadedAnswersWithADecimalRetryAfter) {
  struct Case {
    int retries_done;
    int status;
    const char* retry_after;  // nullptr: no header
    // Seconds to wait. 0 means repeat without a pause and nullopt means the answer is final, so
    // the two must stay distinct.
    std::optional<int64_t> want;
  } cases[] = {
      {0, 503, "1", 1},
      {9, 503, "1", 1},
      {10, 503, "1", std::nullopt},
      {0, 429, "2", 2},
      {0, 500, " 3 ", 3},
      {0, 599, "+4", 4},
      {0, 500, "0", 0},
      {0, 500, "-5", 0},
      {0, 429, nullptr, std::nullopt},
      {0, 503, "", std::nullopt},
      {0, 503, "1.5", std::nullopt},
      {0, 503, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {0, 503, "99999999999999999999", std::nullopt},
      {0, 499, "1", std::nullopt},
      {0, 404, "1", std::nullopt},
      {0, 201, "1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.retries_done) + " " + std::to_string(c.status) + " " +
                 (c.retry_after ? c.retry_after : "(none)"));
    http::HttpHeaders headers;
    if (c.retry_after != nullptr) headers.Add("Retry-After", c.retry_after);
    std::optional<std::chrono::seconds> got = RepeatWait(c.retries_done, c.status, headers);
    // Stops the test on a mismatch, so when `got` holds a value below, `c.want` holds one too and
    // may be dereferenced.
    ASSERT_EQ(c.want.has_value(), got.has_value());
    if (got) {
      EXPECT_EQ(*c.want, got->count());
    }
  }
}

}  // namespace
}  // namespace pr::cluster
