// Where the route client sends its requests: the base URL from the settings' host and the path
// prefix in front of every request path.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_BASE_URL_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_BASE_URL_H_

#include <string>

#include "base/error.h"
#include "base/url.h"
#include "cluster/client_settings.h"

namespace pr::cluster {

struct ServerLocation {
  Url base;                    // scheme, host and a path ending in "/"; no query, no fragment
  std::string versioned_path;  // "/" + API path + group + version, e.g. /apis/traefik.io/v1alpha1
  std::string path_prefix;     // the base path joined with the versioned path
};

// The location for `settings`: the host ("localhost" when empty) taken as a URL when it has a
// scheme and a host part (any path in it becomes a prefix); else read again behind "https://"
// when the TLS fields name a CA, a client certificate or the insecure switch, "http://"
// otherwise. Fails with the URL parser's error, or with "host must be a URL or a host:port
// pair: %q" when a host without scheme carries a path.
Result<ServerLocation> LocateServer(const ClientSettings& settings);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_BASE_URL_H_
