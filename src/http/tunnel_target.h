// What a proxy tunnel (HTTP CONNECT or SOCKS5) is opened to, and the proxy's credentials.
#ifndef PUBLISH_ROUTE_HTTP_TUNNEL_TARGET_H_
#define PUBLISH_ROUTE_HTTP_TUNNEL_TARGET_H_

#include <cstdint>
#include <string>

namespace pr::http {

struct TunnelTarget {
  std::string host;  // a host name, or an IP address literal (IPv6 without brackets)
  uint16_t port = 0;
};

// From the proxy URL's user info, percent-decoded. Sent only to the proxy.
struct ProxyCredentials {
  std::string username;
  std::string password;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TUNNEL_TARGET_H_
