// Choosing the context, user and cluster of a kubeconfig, and checking them before any
// settings are built from them.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_VALIDATE_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_VALIDATE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/system.h"
#include "base/url.h"
#include "cluster/settings/kubeconfig.h"

namespace pr::cluster {

// The lone finding of a selection without a cluster entry; with nothing else wrong it means
// that no configuration was given at all.
inline constexpr std::string_view kNoServerFinding = "cluster has no server defined";

// The entries the current context points at. Names compare exactly; an empty name is a name
// like any other. Entries not found are empty (and the cluster "missing").
struct Selection {
  std::string context_name;
  bool context_found = false;
  KubeconfigContext context;
  std::string user_name;
  KubeconfigUser user;
  std::string cluster_name;
  bool cluster_found = false;
  KubeconfigCluster cluster;
};

Selection SelectEntries(const Kubeconfig& config);

// Every problem of the selection, in a fixed order: the context; the user's client
// certificate, exec entry, authentication methods and impersonation; the cluster (server,
// proxy-url, CA). Certificate, key and CA files are opened and closed to see that they can be
// read (through `system`), nothing more. Each finding is an error whose text is final.
std::vector<Error> ValidateSelection(const Selection& selection, System& system);

// One finding's own text; several: each distinct text once, in first-seen order, joined by
// ", " inside "[" and "]" (one text alone when all are the same).
std::string CombineFindings(const std::vector<Error>& findings);

// A cluster's proxy-url as a URL: "could not parse: VALUE" when it does not parse, and
// `unsupported scheme "S", must be http, https, or socks5` for other schemes. VALUE is shown
// with any password in it shown as "xxxxx" (RedactUrlPassword).
Result<Url> ParseProxyUrl(std::string_view value);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_VALIDATE_H_
