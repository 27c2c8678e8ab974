// Proxy choice from the proxy environment variables: which proxy, if any, a request to a given
// URL goes through.
//
// The transport decides the proxy itself and hands it to the HTTP library explicitly, so the
// library's own reading of the environment never comes into play. The rules:
// - an "https" URL uses HTTPS_PROXY, an "http" URL uses HTTP_PROXY; each upper-case variable
//   wins over its lower-case form when it is set to a non-empty value;
// - "localhost" and loopback addresses are always reached directly;
// - NO_PROXY is a comma-separated list of "*" (everything direct), IP addresses, CIDR ranges,
//   and host names, each optionally with ":port"; a name "example.com" matches itself and every
//   subdomain, ".example.com" and "*.example.com" match only subdomains; case is ignored.
#ifndef PUBLISH_ROUTE_HTTP_PROXY_CHOICE_H_
#define PUBLISH_ROUTE_HTTP_PROXY_CHOICE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/system.h"

namespace pr::http {

// The three variables after the upper-case/lower-case precedence has been applied.
struct ProxyEnvironment {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
};

// Reads HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy and NO_PROXY/no_proxy.
ProxyEnvironment ReadProxyEnvironment(System& system);

// The proxy URL for a request to `scheme`://`host`:`port` (host without brackets, port given
// explicitly or the scheme's default), or nullopt for a direct connection. A proxy value
// without "scheme://" is taken as an "http://" proxy.
std::optional<std::string> ProxyForRequest(const ProxyEnvironment& env, std::string_view scheme,
                                           std::string_view host, int port);

// Whether NO_PROXY-style `no_proxy` or the loopback rule sends `host`:`port` direct.
bool BypassesProxy(std::string_view no_proxy, std::string_view host, int port);

// A proxy URL as the HTTP library should see it: "http://" put in front when it has no scheme,
// and "socks5://" given as "socks5h://" so the proxy resolves the server's name, as users of
// SOCKS tunnels to private clusters expect.
std::string NormalizeProxyUrl(std::string_view proxy);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_PROXY_CHOICE_H_
