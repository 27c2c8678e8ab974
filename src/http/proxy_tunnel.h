// Tunnels through a proxy, over a connection already open to it: HTTP CONNECT (http:// and
// https:// proxies) and SOCKS5 (the proxy resolves the server's name). Credentials from the
// proxy URL go only to the proxy: Basic in Proxy-Authorization, or SOCKS5's user/password
// method.
//
// Failures: the codecs' texts ("CONNECT tunnel failed, response 407", "SOCKS5 proxy could not
// connect to api.test:6443: connection refused", ...), "proxyconnect tcp: EOF" when the proxy
// closes before the tunnel is open, "proxyconnect tcp: i/o timeout" past the deadline, and the
// connection's own errors.
#ifndef PUBLISH_ROUTE_HTTP_PROXY_TUNNEL_H_
#define PUBLISH_ROUTE_HTTP_PROXY_TUNNEL_H_

#include <optional>
#include <string>

#include "base/error.h"
#include "http/conn.h"
#include "http/tunnel_target.h"

namespace pr::http {

// Asks the proxy for a tunnel to `host`:`port` (host without brackets).
Result<void> OpenConnectTunnel(Conn& conn, const std::string& host, int port,
                               const std::optional<ProxyCredentials>& credentials,
                               SteadyTime deadline);

Result<void> OpenSocks5Tunnel(Conn& conn, const std::string& host, int port,
                              const std::optional<ProxyCredentials>& credentials,
                              SteadyTime deadline);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_PROXY_TUNNEL_H_
