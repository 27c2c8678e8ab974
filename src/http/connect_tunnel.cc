#include "http/connect_tunnel.h"

#include <fmt/format.h>

#include "base/base64.h"
#include "base/quote.h"

namespace pr::http {

std::string TunnelAuthority(const TunnelTarget& target) {
  if (target.host.find(':') != std::string::npos) {
    return fmt::format("[{}]:{}", target.host, target.port);
  }
  return fmt::format("{}:{}", target.host, target.port);
}

std::string BasicProxyAuthorization(const ProxyCredentials& credentials) {
  return "Basic " + Base64Encode(credentials.username + ":" + credentials.password);
}

Result<std::string> WriteConnectRequest(const TunnelTarget& target,
                                        const std::optional<ProxyCredentials>& credentials) {
  // The host is written into the request line as it is, so nothing in it may end the line
  // or change what the line means.
  bool usable = !target.host.empty() && target.port != 0;
  for (unsigned char c : target.host) {
    usable = usable && c > ' ' && c != 0x7f && c != '/' && c != '@';
  }
  if (!usable) {
    return Error(fmt::format("invalid proxy tunnel target {}", Quote(TunnelAuthority(target))));
  }
  std::string authority = TunnelAuthority(target);
  std::string out = fmt::format("CONNECT {} HTTP/1.1\r\nHost: {}\r\n", authority, authority);
  if (credentials) {
    out += "Proxy-Authorization: " + BasicProxyAuthorization(*credentials) + "\r\n";
  }
  out += "\r\n";
  return out;
}

Result<bool> ConnectReplyParser::Feed(std::string_view& input) {
  Result<bool> complete = heads_.Feed(input);
  if (!complete.ok() || !*complete) return complete;
  int status = heads_.head().status;
  if (status < 200 || status > 299) {
    return Error(fmt::format("CONNECT tunnel failed, response {}", status));
  }
  return true;
}

}  // namespace pr::http
