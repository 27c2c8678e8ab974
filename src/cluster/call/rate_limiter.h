// The route client's client-side rate limiter: a token bucket.
//
// The bucket holds at most `burst` tokens, starts full and refills at `qps` tokens per second.
// Accept takes one token, sleeping through the system until it is due when the bucket is empty.
// Thread-safe: the token count is guarded by a lock, and the sleep happens outside it.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_RATE_LIMITER_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_RATE_LIMITER_H_

#include <chrono>
#include <memory>
#include <mutex>

#include "base/system.h"

namespace pr::cluster {

inline constexpr float kDefaultQps = 5;
inline constexpr int kDefaultBurst = 10;

class TokenBucket {
 public:
  // `qps` > 0 and `burst` >= 1. `system` must outlive the bucket.
  TokenBucket(double qps, int burst, System& system);

  // Takes one token; waits for it when none is left. The wait is reserved under the lock, so
  // concurrent callers queue up one refill interval apart.
  void Accept();

 private:
  void RefillLocked(System::MonotonicTime now);

  const double qps_;
  const double burst_;
  System& system_;
  std::mutex mu_;
  double tokens_;  // may go below 0: tokens already promised to waiting callers
  System::MonotonicTime last_;
};

// The bucket for the settings' QPS and burst: 0 counts as 5 per second and as 10 tokens. A QPS
// below 0 means no limiter (nullptr). A burst below 0 is taken as 1, the smallest bucket that
// still lets a request through.
std::shared_ptr<TokenBucket> MakeRateLimiter(float qps, int burst, System& system);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_RATE_LIMITER_H_
