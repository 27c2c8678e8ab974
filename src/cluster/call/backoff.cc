/*
 * Reads the backoff settings from the environment and keeps the table of delays per host. Update
 * records each outcome and sets the delay that the next call of Delay returns; nothing here
 * sleeps, so waiting is up to the caller. Both methods hold the table's lock for their whole body.
 */
#include "cluster/call/backoff.h"

#include <algorithm>
#include <cstdint>

#include "base/strings.h"
#include "cluster/call/retry.h"

namespace pr::cluster {
namespace {

// Doubling that stops at `limit` instead of overflowing.
std::chrono::seconds DoubledUpTo(std::chrono::seconds delay, std::chrono::seconds limit) {
  int64_t doubled = 0;
  if (__builtin_mul_overflow(delay.count(), int64_t{2}, &doubled)) return limit;
  return std::min(std::chrono::seconds(doubled), limit);
}

// Whether more than twice `largest` has passed; beyond what nanoseconds can count, never.
bool OlderThanTwice(System::MonotonicTime::duration elapsed, std::chrono::seconds largest) {
  using Duration = System::MonotonicTime::duration;
  // Half of the countable range, so that doubling any smaller positive `largest` below cannot
  // overflow.
  constexpr std::chrono::seconds kCountable =
      std::chrono::duration_cast<std::chrono::seconds>(Duration::max() / 2);
  if (largest >= kCountable) return false;
  return elapsed > 2 * std::chrono::duration_cast<Duration>(largest);
}

}  // namespace

std::optional<BackoffSettings> BackoffFromEnvironment(System& system) {
  std::optional<std::string> base = system.LookupEnv(kBackoffBaseVariable);
  std::optional<std::string> duration = system.LookupEnv(kBackoffDurationVariable);
  // One variable alone does not switch the backoff on.
  if (!base || !duration) return std::nullopt;
  Result<int64_t> first = ParseInteger(*base);
  Result<int64_t> largest = ParseInteger(*duration);
  if (!first.ok() || !largest.ok()) return std::nullopt;
  return BackoffSettings{std::chrono::seconds(*first), std::chrono::seconds(*largest)};
}

std::chrono::seconds HostBackoff::Delay(const std::string& host) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(host);
  return it == entries_.end() ? std::chrono::seconds(0) : it->second.delay;
}

void HostBackoff::Update(const std::string& host, int status) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!IsOverloadedStatus(status)) {
    // Erasing a host that has no entry does nothing, so a success needs no lookup first.
    entries_.erase(host);
    return;
  }
  System::MonotonicTime now = system_.MonotonicNow();
  auto it = entries_.find(host);
  // An entry untouched for longer than twice the largest delay starts over.
  bool fresh =
      it == entries_.end() || OlderThanTwice(now - it->second.last_change, settings_.largest);
  if (fresh) {
    // Uses the key and not `it`, which may be the end iterator here.
    entries_[host] = Entry{settings_.first, now};
  } else {
    // Each overloaded answer renews the time as well, so age counts from the latest one. With
    // first 1 and largest 5 the delays run 1, 2, 4, 5.
    it->second = Entry{DoubledUpTo(it->second.delay, settings_.largest), now};
  }
}

}  // namespace pr::cluster
