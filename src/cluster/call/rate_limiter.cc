#include "cluster/call/rate_limiter.h"

#include <algorithm>

namespace pr::cluster {

TokenBucket::TokenBucket(double qps, int burst, System& system)
    : qps_(qps), burst_(burst), system_(system), tokens_(burst), last_(system.MonotonicNow()) {}

void TokenBucket::RefillLocked(System::MonotonicTime now) {
  if (now <= last_) return;
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min(burst_, tokens_ + elapsed * qps_);
  last_ = now;
}

void TokenBucket::Accept() {
  std::chrono::nanoseconds wait{0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    RefillLocked(system_.MonotonicNow());
    tokens_ -= 1;
    // A negative count is the debt of tokens promised ahead of the refill; this caller's token
    // arrives once the refill has paid its share of it.
    if (tokens_ < 0) {
      wait = std::chrono::round<std::chrono::nanoseconds>(
          std::chrono::duration<double>(-tokens_ / qps_));
    }
  }
  system_.Sleep(wait);
}

std::shared_ptr<TokenBucket> MakeRateLimiter(float qps, int burst, System& system) {
  double rate = qps == 0 ? kDefaultQps : qps;
  if (rate < 0) return nullptr;
  int size = burst == 0 ? kDefaultBurst : std::max(burst, 1);
  return std::make_shared<TokenBucket>(rate, size, system);
}

}  // namespace pr::cluster
