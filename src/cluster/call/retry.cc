#include "cluster/call/retry.h"

#include <algorithm>
#include <charconv>

#include "base/strings.h"

namespace pr::cluster {

std::optional<int64_t> ParseDecimalInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars takes a leading "-" but not "+", which is just as valid here.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> RetryAfterSeconds(const http::HttpHeaders& headers) {
  const std::string* value = headers.Get("Retry-After");
  if (value == nullptr) return std::nullopt;
  return ParseDecimalInt64(TrimBlanks(*value));
}

std::optional<std::chrono::seconds> RepeatWait(int retries_done, int status,
                                               const http::HttpHeaders& headers) {
  if (retries_done >= kMaxRetries || !IsOverloadedStatus(status)) return std::nullopt;
  std::optional<int64_t> seconds = RetryAfterSeconds(headers);
  if (!seconds) return std::nullopt;
  return std::chrono::seconds(std::max<int64_t>(*seconds, 0));
}

}  // namespace pr::cluster
