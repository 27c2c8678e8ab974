// The in-cluster settings from the pod's service account: KUBERNETES_SERVICE_HOST/PORT and the
// files under /var/run/secrets/kubernetes.io/serviceaccount, read through the System.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"

namespace pr::cluster {

inline constexpr char kServiceAccountTokenPath[] =
    "/var/run/secrets/kubernetes.io/serviceaccount/token";
inline constexpr char kServiceAccountCaPath[] =
    "/var/run/secrets/kubernetes.io/serviceaccount/ca.crt";

// KUBERNETES_SERVICE_HOST and _PORT both non-empty, else "unable to load in-cluster
// configuration, KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT must be defined"; the
// token file read whole (its error unchanged) and kept untrimmed; the CA file named only when
// it holds at least one certificate, else the error log line "Expected to load root CA config
// from PATH, but got err: %v" and no CA file. Host "https://HOST:PORT", an IPv6 HOST in
// brackets.
Result<ClientSettings> InClusterSettings(System& system);

// Whether the in-cluster settings can be tried: both variables non-empty and the token file
// present and not a directory (its status only; it is not read).
bool InClusterPossible(System& system);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_
