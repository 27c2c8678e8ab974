/*
 * Decides whether a failed answer is sent again and after how long: the retry count and status are
 * checked first, then the header supplies the wait.
 */
#include "cluster/call/retry.h"

#include <algorithm>

#include "base/strings.h"

namespace pr::cluster {

std::optional<int64_t> RetryAfterSeconds(const http::HttpHeaders& headers) {
  const std::string* value = headers.Get("Retry-After");
  if (value == nullptr) return std::nullopt;
  Result<int64_t> seconds = ParseInteger(Trim(*value, kBlanks));
  if (!seconds.ok()) return std::nullopt;
  return *seconds;
}

std::optional<std::chrono::seconds> RepeatWait(int retries_done, int status,
                                               const http::HttpHeaders& headers) {
  if (retries_done >= kMaxRetries || !IsOverloadedStatus(status)) return std::nullopt;
  std::optional<int64_t> seconds = RetryAfterSeconds(headers);
  if (!seconds) return std::nullopt;
  // A negative value such as -5 becomes a wait of 0, which still means repeat; only nullopt stops
  // the attempts.
  return std::chrono::seconds(std::max<int64_t>(*seconds, 0));
}

}  // namespace pr::cluster
