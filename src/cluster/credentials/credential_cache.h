// The state of one credential plugin: its cached credentials and how they are renewed.
//
// One CredentialCache exists per distinct exec entry and cluster description in the process
// and serves every HTTP client made for them. All members are safe to call from several
// threads (the request path and TLS handshakes): at most one plugin run takes place at a time,
// and callers arriving during a run wait for it and take its outcome.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_CREDENTIAL_CACHE_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_CREDENTIAL_CACHE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "cluster/credentials/exec_credential.h"
#include "http/client_certificate.h"

namespace pr::cluster {

// What one successful plugin run gave.
struct ExecCredentials {
  std::string token;
  std::optional<http::ClientCertificate> certificate;
  std::vector<std::string> certificate_der;  // the chain, to tell a new certificate from the old
  std::optional<std::chrono::system_clock::time_point> expiry;  // none: never expires

  // The same credentials as far as a server sees them (token and certificate).
  bool SameAs(const ExecCredentials& other) const {
    return token == other.token && certificate == other.certificate;
  }
};

// Lets the not-installed hint through at most `limit` times in each window of `window`; a
// window starts with the first call after the previous one ended.
class HintLimiter {
 public:
  HintLimiter(int limit, std::chrono::system_clock::duration window)
      : limit_(limit), window_(window) {}
  bool Allow(std::chrono::system_clock::time_point now);

 private:
  int limit_;
  std::chrono::system_clock::duration window_;
  std::optional<std::chrono::system_clock::time_point> window_start_;
  int count_ = 0;
};

class CredentialCache {
 public:
  // `provider` carries the command (already resolved next to the kubeconfig when it holds a
  // "/"); `cluster` is the description given to the plugin, set only with provideClusterInfo.
  // Plugins run through `system`, and expiry times (absolute RFC 3339 instants) are held
  // against its wall clock; `system` must outlive the cache.
  CredentialCache(ExecProvider provider, std::optional<ExecCluster> cluster, System& system);

  // The cached credentials while they have not expired, else those of a new plugin run (also
  // when they have expired already: they serve the request that asked). Errors are the run's
  // texts (interactive mode, run failures, output decoding, certificate parsing).
  Result<std::shared_ptr<const ExecCredentials>> GetCredentials();

  // The server refused a request made with `used`. When those are still the cached ones, the
  // plugin runs again at once; otherwise they were already replaced and nothing happens. Gives
  // the run's error.
  Result<void> RefreshAfterRefusal(const ExecCredentials& used);

  // Closers are called, outside the lock, after a run replaced credentials whose certificate
  // differs from the new one; possibly on the thread of a TLS handshake that asked for
  // credentials. Gives an id for RemoveConnectionCloser.
  int AddConnectionCloser(std::function<void()> close_all);
  void RemoveConnectionCloser(int id);

  // How many callers are waiting for the run in progress (lets tests line callers up).
  int waiting_callers();

 private:
  using CredentialsResult = Result<std::shared_ptr<const ExecCredentials>>;

  // Starts a run, or joins the one in progress, and gives its outcome. `lock` holds mu_ on
  // entry and on return; it is released while the plugin runs.
  CredentialsResult RunOrJoin(std::unique_lock<std::mutex>& lock);
  // One plugin run, without the lock (only one thread runs at a time).
  CredentialsResult RunPlugin();
  Result<bool> Interactive();
  Error NotFoundError();
  bool ValidLocked() const;

  const ExecProvider provider_;
  const std::optional<ExecCluster> cluster_;
  System& system_;
  HintLimiter hint_limiter_;  // used by the running thread only

  std::mutex mu_;
  std::condition_variable run_done_;
  bool running_ = false;
  int waiting_ = 0;
  uint64_t runs_finished_ = 0;
  std::optional<CredentialsResult> last_outcome_;  // of the latest finished run
  std::shared_ptr<const ExecCredentials> cached_;
  std::map<int, std::function<void()>> closers_;
  int next_closer_id_ = 0;
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_CREDENTIAL_CACHE_H_
