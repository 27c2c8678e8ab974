// The HTTP CONNECT exchange that opens a tunnel through an http:// or https:// proxy: the
// request the client writes and the proxy's reply, read as it arrives.
//
//   CONNECT api.test:6443 HTTP/1.1\r\n
//   Host: api.test:6443\r\n
//   Proxy-Authorization: Basic dTpw\r\n        (only with credentials)
//   \r\n
//
// The reply is a status line and header fields up to the blank line; a 2xx reply opens the
// tunnel and every byte after its blank line belongs to the tunnel.
#ifndef PUBLISH_ROUTE_HTTP_CONNECT_TUNNEL_H_
#define PUBLISH_ROUTE_HTTP_CONNECT_TUNNEL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/h1_head_parser.h"
#include "http/size_limits.h"
#include "http/tunnel_target.h"

namespace pr::http {

// The CONNECT request for `target`. Fails with "invalid proxy tunnel target %q" for an empty
// host, a port 0, or a host holding a blank, a control byte, "/" or "@".
Result<std::string> WriteConnectRequest(const TunnelTarget& target,
                                        const std::optional<ProxyCredentials>& credentials);

// The Proxy-Authorization value for `credentials`: "Basic " and the Base64 of user name, ":"
// and password. Also what an absolute-form request to a plain http:// proxy carries.
std::string BasicProxyAuthorization(const ProxyCredentials& credentials);

// "host:port", an IPv6 address in brackets.
std::string TunnelAuthority(const TunnelTarget& target);

class ConnectReplyParser {
 public:
  explicit ConnectReplyParser(size_t max_header_bytes = kDefaultMaxHeaderBytes)
      : heads_(max_header_bytes) {
    heads_.Start(/*with_status_line=*/true);
  }

  // Takes the proxy's bytes from the front of `input` (removing them) up to the end of the
  // reply; bytes after it stay in `input`: they are the tunnel's. True once a 2xx reply is
  // complete: the tunnel is open. Fails with "CONNECT tunnel failed, response %d" for any
  // other status, and with the head parser's texts (h1_head_parser.h) for a reply that is not
  // HTTP. A connection closed before the reply is complete is the caller's to report.
  Result<bool> Feed(std::string_view& input);

  // The reply's head, once complete.
  const H1Head& head() const { return heads_.head(); }

 private:
  H1HeadParser heads_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_CONNECT_TUNNEL_H_
