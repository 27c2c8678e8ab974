// The check of the service account's CA file: does it hold a usable certificate?
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_CA_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_CA_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/system.h"

namespace pr::cluster {

// Reads `path` whole through `system` (a failure is the system error, unchanged) and checks
// its content with CheckCaBundle, naming the path.
Result<void> CheckCaFile(const std::string& path, System& system);

// Every PEM block of type "CERTIFICATE" without headers must parse as an X.509 certificate,
// and at least one must be there. Other blocks, malformed blocks and text around them are
// skipped. Fails with "error creating pool from PATH: data does not contain any valid RSA or
// ECDSA certificates", or with the same wrapper around the parser's message.
Result<void> CheckCaBundle(const std::string& path, std::string_view pem);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_IN_CLUSTER_CA_H_
