// Building the client settings from a checked kubeconfig selection.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_SETTINGS_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_SETTINGS_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "cluster/settings/kubeconfig_validate.h"

namespace pr::cluster {

// The settings of a selection without findings: the cluster's server (its query dropped when
// it carries a path), proxy, compression switch and the impersonation; credentials and TLS
// values only for an "https" server (a server without scheme counts as "http"). Reads the
// user's tokenFile (through `system`) when there is no token; its failure is the result,
// unchanged.
Result<ClientSettings> BuildClientSettings(const Selection& selection, System& system);

// Whether settings for `host` would speak TLS: the host (or "localhost") parsed as a URL with
// scheme and host, else with "http://" in front, has the scheme "https".
bool IsHttpsHost(const std::string& host);

// `hint` with every character outside the Unicode categories L, M, N, P, S and Z, other than
// U+0009 to U+000D, replaced by its U+XXXX form (an escape character becomes U+001B); a byte
// that is not UTF-8 counts as U+FFFD.
std::string CleanInstallHint(std::string_view hint);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_SETTINGS_H_
