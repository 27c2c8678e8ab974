// Setting up credential plugins for HTTP clients: the checks made when an HTTP client is made,
// the cluster description handed to the plugin, and the registry that gives settings naming
// the same plugin entry and cluster one shared plugin state.
//
// SetupCredentialPlugin (credential_plugin.h) uses one process-wide registry over the real
// system; tests make their own with a fake system and clock.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "cluster/client_settings.h"
#include "cluster/credential_plugin.h"
#include "cluster/credentials/credential_cache.h"
#include "cluster/credentials/exec_credential.h"
#include "cluster/credentials/exec_runner.h"

namespace pr::cluster {

// The cluster description for a plugin with provideClusterInfo: host, TLS server name and
// insecure switch, the CA data or else the CA file's content ("failed to load CA bundle for
// execProvider: %v" when it cannot be read), the proxy, disable compression and the plugin
// configuration object.
Result<ExecCluster> MakeExecCluster(const ClientSettings& settings);

// Whether the settings bring credentials of their own (bearer token or token file, user name,
// or a client certificate together with a key), so the plugin is never run.
bool HasOwnCredentials(const ClientSettings& settings);

class ExecPluginRegistry {
 public:
  // `system` and `now` must outlive the registry and every plugin it sets up.
  ExecPluginRegistry(ExecSystem& system, WallClock now);

  // The contract of SetupCredentialPlugin: nullptr without an exec provider or with
  // HasOwnCredentials (after the checks); "exec plugin: invalid apiVersion %q" for an API
  // version other than v1beta1 and v1; the errors of MakeExecCluster. Each plugin returned
  // serves one HTTP client; plugins of the same entry and cluster share their state.
  Result<std::shared_ptr<CredentialPlugin>> Setup(const ClientSettings& settings);

  // The shared state for that pair, made on first use.
  std::shared_ptr<CredentialCache> StateFor(const ExecProvider& provider,
                                            const std::optional<ExecCluster>& cluster);

 private:
  struct Entry {
    ExecProvider provider;
    std::optional<ExecCluster> cluster;
    std::shared_ptr<CredentialCache> state;
  };
  ExecSystem& system_;
  WallClock now_;
  std::mutex mu_;
  std::vector<Entry> entries_;  // a handful at most: one per distinct plugin entry and cluster
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_
