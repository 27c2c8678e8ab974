// When the create call sends its request again: an overloaded answer (429, or 500 and above)
// with a whole number of seconds in Retry-After, at most 10 times.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_RETRY_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_RETRY_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/message.h"

namespace pr::cluster {

inline constexpr int kMaxRetries = 10;
// How much of an answer that is sent again is read before its connection is given back.
inline constexpr size_t kRepeatedAnswerReadLimit = 2048;

// 429, or 500 and above: the statuses that ask for a repeated attempt and feed the backoff.
inline bool IsOverloadedStatus(int status) { return status == 429 || status >= 500; }

// The Retry-After header as whole seconds (blanks around the value allowed); nullopt when it is
// absent or not a decimal integer (the date form included).
std::optional<int64_t> RetryAfterSeconds(const http::HttpHeaders& headers);

// The wait before the next attempt when the answer is to be sent again, after `retries_done`
// repetitions: the Retry-After seconds (none for 0 or less). nullopt: the answer is final.
std::optional<std::chrono::seconds> RepeatWait(int retries_done, int status,
                                               const http::HttpHeaders& headers);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_RETRY_H_
