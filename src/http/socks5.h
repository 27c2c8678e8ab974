// The client side of a SOCKS5 handshake (RFC 1928, user name and password from RFC 1929)
// that opens a tunnel through a socks5:// proxy. The target's host name goes to the proxy
// as a name (the proxy resolves it); an IP address literal goes as an address.
//
// The exchange: greeting (offering no authentication and, with credentials, user name and
// password), the proxy's choice, the user name and password if chosen, then the CONNECT
// request and the proxy's reply. Usage, on a connected socket to the proxy:
//   Result<Socks5Handshake> h = Socks5Handshake::Begin(target, credentials);
//   loop: write h->TakeOutput() (when not empty); read into `input`;
//         Result<bool> open = h->Feed(input);  // true: the tunnel is open
// Bytes after the proxy's reply stay in `input`: they are the tunnel's. A connection closed
// before the tunnel is open is the caller's to report.
#ifndef PUBLISH_ROUTE_HTTP_SOCKS5_H_
#define PUBLISH_ROUTE_HTTP_SOCKS5_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/tunnel_target.h"

namespace pr::http {

class Socks5Handshake {
 public:
  // Checks what is to be sent and writes the greeting. Fails with
  //   "invalid proxy tunnel target %q"                         empty host, port 0, or a name
  //                                                            longer than 255 bytes
  //   "SOCKS5 proxy user name must be 1 to 255 bytes long"
  //   "SOCKS5 proxy password must be at most 255 bytes long"
  static Result<Socks5Handshake> Begin(TunnelTarget target,
                                       std::optional<ProxyCredentials> credentials);

  // The bytes to write to the proxy now (empty: none); taking them clears them.
  std::string TakeOutput() { return std::move(output_); }

  // Takes the proxy's bytes from the front of `input` (removing them), never more than the
  // current message. True once the proxy reports the tunnel connected. Fails with
  //   "SOCKS5 proxy answered with version %d"
  //   "SOCKS5 proxy accepts none of the offered authentication methods"
  //   "SOCKS5 proxy chose authentication method %d, which was not offered"
  //   "SOCKS5 proxy refused the user name and password"
  //   "SOCKS5 proxy could not connect to %s: %s"   the target's host:port and the reply
  //                                                code's meaning ("connection refused",
  //                                                "host unreachable", ..., "unknown reply
  //                                                code %d")
  //   "SOCKS5 proxy answered with unknown address type %d"
  Result<bool> Feed(std::string_view& input);

 private:
  enum class State { kMethod, kAuth, kReply, kOpen };
  Socks5Handshake(TunnelTarget target, std::optional<ProxyCredentials> credentials)
      : target_(std::move(target)), credentials_(std::move(credentials)) {}
  void WriteConnect();
  Result<size_t> MessageLength() const;
  Result<void> TakeMessage();

  TunnelTarget target_;
  std::optional<ProxyCredentials> credentials_;
  State state_ = State::kMethod;
  std::string output_;
  std::string message_;  // the proxy's message being read
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_SOCKS5_H_
