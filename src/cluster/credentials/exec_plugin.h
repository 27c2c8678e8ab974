// Setting up credential plugins for HTTP clients: the checks made when an HTTP client is made,
// the cluster description handed to the plugin, and the registry that gives settings naming
// the same plugin entry and cluster one shared plugin state.
//
// SetupCredentialPlugin (credential_plugin.h) keeps one registry per System, so the plugin
// states live as long as the process in a run and as long as the fake system in a test.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "cluster/credential_plugin.h"
#include "cluster/credentials/credential_cache.h"
#include "cluster/credentials/exec_credential.h"

namespace pr::cluster {

// The cluster description for a plugin with provideClusterInfo: host, TLS server name and
// insecure switch, the CA data or else the CA file's content ("failed to load CA bundle for
// execProvider: %v" when it cannot be read), the proxy, disable compression and the plugin
// configuration object. The CA file is read through `system`.
Result<ExecCluster> MakeExecCluster(const ClientSettings& settings, System& system);

// Whether the settings bring credentials of their own (bearer token or token file, user name,
// or a client certificate together with a key), so the plugin is never run.
bool HasOwnCredentials(const ClientSettings& settings);

class ExecPluginRegistry {
 public:
  // `system` must outlive the registry and every plugin it sets up.
  explicit ExecPluginRegistry(System& system);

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
  System& system_;
  std::mutex mu_;
  std::vector<Entry> entries_;  // a handful at most: one per distinct plugin entry and cluster
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_PLUGIN_H_
