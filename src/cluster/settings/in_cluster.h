// The in-cluster settings from the pod's service account, and the loader with that source
// made replaceable for tests.
//
// The service account's files live at fixed paths; nothing moves them in a real run. Tests
// give a root directory that is put in front of the paths, and their own environment.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/sys.h"
#include "cluster/client_settings.h"

namespace pr::cluster {

inline constexpr char kServiceAccountTokenPath[] =
    "/var/run/secrets/kubernetes.io/serviceaccount/token";
inline constexpr char kServiceAccountCaPath[] =
    "/var/run/secrets/kubernetes.io/serviceaccount/ca.crt";

// Where the service account is read from: the process environment and the real root, unless a
// test says otherwise.
struct InClusterSource {
  std::function<std::optional<std::string>(const char* name)> lookup_env = LookupEnv;
  std::string root;  // put in front of the fixed paths; empty outside tests
};

// KUBERNETES_SERVICE_HOST and _PORT both non-empty, else "unable to load in-cluster
// configuration, KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT must be defined"; the
// token file read whole (its error unchanged) and kept untrimmed; the CA file named only when
// it holds at least one certificate, else the error log line "Expected to load root CA config
// from PATH, but got err: %v" and no CA file. Host "https://HOST:PORT", an IPv6 HOST in
// brackets.
Result<ClientSettings> InClusterSettingsFrom(const InClusterSource& source);

// Whether the in-cluster settings can be tried: both variables non-empty and the token file
// present and not a directory (its status only; it is not read).
bool InClusterPossible(const InClusterSource& source);

// LoadClientSettings with `source` standing for the service account.
Result<ClientSettings> LoadClientSettingsWith(const std::string& path,
                                              const InClusterSource& source);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_H_
