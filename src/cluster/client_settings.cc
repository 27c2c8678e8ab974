/*
 * Chooses where the client settings come from. With a path it loads that kubeconfig; without one
 * it tries the pod's service account and, if that fails, goes on with an empty document. Both ways
 * then share the select, validate and build steps, and the service account is tried if nothing
 * turns out to be configured.
 */
#include "cluster/client_settings.h"

#include <string>

#include "base/log.h"
#include "cluster/settings/in_cluster.h"
#include "cluster/settings/kubeconfig.h"
#include "cluster/settings/kubeconfig_settings.h"
#include "cluster/settings/kubeconfig_validate.h"

namespace pr::cluster {

Result<ClientSettings> LoadClientSettings(const std::string& path, System& system) {
  Kubeconfig config;
  if (path.empty()) {
    PR_LOG_WARNING(
        "Neither --kubeconfig nor --master was specified.  Using the inClusterConfig.  This "
        "might not work.");
    auto in_cluster = InClusterSettings(system);
    if (in_cluster.ok()) return in_cluster;
    PR_LOG_WARNING("error creating inClusterConfig, falling back to default config: " +
                   in_cluster.error().text());
    // On with an empty document: no file is read.
  } else {
    auto loaded = LoadKubeconfigFile(path, system);
    if (!loaded.ok()) return loaded.error();
    config = std::move(*loaded);
  }

  Selection selection = SelectEntries(config);
  std::vector<Error> findings = ValidateSelection(selection, system);
  if (findings.empty()) return BuildClientSettings(selection, system);
  // The missing server as the sole finding means nothing was configured, and only then may the
  // service account step in; with any second finding the configuration is reported as invalid.
  if (findings.size() > 1 || findings[0].text() != kNoServerFinding) {
    return Error("invalid configuration: " + CombineFindings(findings));
  }
  // Nothing configured at all: inside a pod that means the pod's own service account.
  if (InClusterPossible(system)) {
    PR_LOG_VERBOSE(4, "Using in-cluster configuration");
    return InClusterSettings(system);
  }
  return Error(
      "invalid configuration: no configuration has been provided, try setting "
      "KUBERNETES_MASTER environment variable");
}

}  // namespace pr::cluster
