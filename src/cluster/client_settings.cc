#include "cluster/client_settings.h"

#include <string>

#include "base/log.h"
#include "base/url.h"
#include "cluster/settings/in_cluster.h"
#include "cluster/settings/kubeconfig.h"
#include "cluster/settings/kubeconfig_settings.h"
#include "cluster/settings/kubeconfig_validate.h"

namespace pr::cluster {
namespace {

// `settings`, and `where` into `*source` when the settings were loaded.
Result<ClientSettings> Loaded(Result<ClientSettings> settings, SettingsSource where,
                              SettingsSource* source) {
  if (settings.ok() && source != nullptr) *source = std::move(where);
  return settings;
}

// The service account's settings, told as such (after the kubeconfig `file`, if one was read).
Result<ClientSettings> LoadInCluster(System& system, const std::string& file,
                                     SettingsSource* source) {
  auto settings = InClusterSettings(system);
  SettingsSource where{.kubeconfig_file = file, .in_cluster = true};
  if (settings.ok()) where.server = settings->host;
  return Loaded(std::move(settings), std::move(where), source);
}

}  // namespace

Result<ClientSettings> LoadClientSettings(const std::string& path, System& system,
                                          SettingsSource* source) {
  Kubeconfig config;
  std::string file;
  if (path.empty()) {
    PR_LOG_WARNING(
        "Neither --kubeconfig nor --master was specified.  Using the inClusterConfig.  This "
        "might not work.");
    auto in_cluster = LoadInCluster(system, "", source);
    if (in_cluster.ok()) return in_cluster;
    PR_LOG_WARNING("error creating inClusterConfig, falling back to default config: " +
                   in_cluster.error().text());
    // On with an empty document: no file is read.
  } else {
    auto loaded = LoadKubeconfigFile(path, system);
    if (!loaded.ok()) return loaded.error();
    config = std::move(*loaded);
    // The load has just resolved the file's directory; should the working directory be gone
    // since, the path as given is still the best the trace can show.
    auto absolute = system.AbsolutePath(path);
    file = absolute.ok() ? *absolute : path;
  }

  Selection selection = SelectEntries(config);
  std::vector<Error> findings = ValidateSelection(selection, system);
  if (findings.empty()) {
    return Loaded(BuildClientSettings(selection, system),
                  {.kubeconfig_file = file,
                   .context = selection.context_name,
                   .cluster = selection.cluster_name,
                   .user = selection.user_name,
                   .server = RedactUrlPassword(selection.cluster.server)},
                  source);
  }
  if (findings.size() > 1 || findings[0].text() != kNoServerFinding) {
    return Error("invalid configuration: " + CombineFindings(findings));
  }
  // Nothing configured at all: inside a pod that means the pod's own service account.
  if (InClusterPossible(system)) {
    PR_LOG_VERBOSE(4, "Using in-cluster configuration");
    return LoadInCluster(system, file, source);
  }
  return Error(
      "invalid configuration: no configuration has been provided, try setting "
      "KUBERNETES_MASTER environment variable");
}

}  // namespace pr::cluster
