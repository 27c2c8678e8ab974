// The per-host backoff of the create call, switched on by KUBE_CLIENT_BACKOFF_BASE and
// KUBE_CLIENT_BACKOFF_DURATION (whole seconds: first delay and largest delay).
//
// One table per create call, keyed by the URL's host and port. An overloaded answer (429, or 500
// and above) starts a host's delay at the first delay and doubles it on every further one, never
// beyond the largest delay; any other outcome clears it. Thread-safe: the table is guarded by
// a lock of its own.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_BACKOFF_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_BACKOFF_H_

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/system.h"

namespace pr::cluster {

inline constexpr const char kBackoffBaseVariable[] = "KUBE_CLIENT_BACKOFF_BASE";
inline constexpr const char kBackoffDurationVariable[] = "KUBE_CLIENT_BACKOFF_DURATION";

struct BackoffSettings {
  std::chrono::seconds first{0};
  std::chrono::seconds largest{0};
};

// The backoff settings when both variables hold decimal 64-bit integers (optional sign);
// nullopt (no backoff) otherwise.
std::optional<BackoffSettings> BackoffFromEnvironment(System& system);

class HostBackoff {
 public:
  // `system` must outlive the table.
  HostBackoff(BackoffSettings settings, System& system) : settings_(settings), system_(system) {}

  // The current delay for `host` (host and port); zero when it has none.
  std::chrono::seconds Delay(const std::string& host);

  // Records the outcome of an attempt to `host`: `status` is the answer's status code, or 0
  // for an error without answer.
  void Update(const std::string& host, int status);

 private:
  struct Entry {
    std::chrono::seconds delay;
    System::MonotonicTime last_change;
  };

  const BackoffSettings settings_;
  System& system_;
  std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_BACKOFF_H_
