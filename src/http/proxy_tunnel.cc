#include "http/proxy_tunnel.h"

#include "http/connect_tunnel.h"
#include "http/socks5.h"

namespace pr::http {
namespace {

// Feeds the proxy's bytes to `feed` until it says the tunnel is open. The proxy must not send
// anything beyond its reply before the client speaks inside the tunnel, so bytes left over are
// a failure too.
template <class Feed>
Result<void> ReadReply(Conn& conn, SteadyTime deadline, Feed feed) {
  char buf[4096];
  for (;;) {
    IoResult got = ReadSome(conn, buf, sizeof buf, deadline);
    if (got.kind == IoResult::kTimeout) return Error("proxyconnect tcp: i/o timeout");
    if (got.kind == IoResult::kEof) return Error("proxyconnect tcp: EOF");
    if (got.kind == IoResult::kError) return Error("proxyconnect tcp: " + got.error);
    std::string_view input(buf, got.size);
    Result<bool> open = feed(input);
    if (!open.ok()) return open.error();
    if (*open) {
      if (!input.empty()) return Error("proxyconnect tcp: unexpected data after the proxy's reply");
      return Ok();
    }
  }
}

Result<void> Send(Conn& conn, const std::string& bytes, SteadyTime deadline) {
  IoResult w = conn.Write(bytes, deadline);
  if (w.kind == IoResult::kTimeout) return Error("proxyconnect tcp: i/o timeout");
  if (w.kind != IoResult::kDone) return Error("proxyconnect tcp: " + w.error);
  return Ok();
}

}  // namespace

Result<void> OpenConnectTunnel(Conn& conn, const std::string& host, int port,
                               const std::optional<ProxyCredentials>& credentials,
                               SteadyTime deadline) {
  Result<std::string> request =
      WriteConnectRequest(TunnelTarget{host, static_cast<uint16_t>(port)}, credentials);
  if (!request.ok()) return request.error();
  if (Result<void> sent = Send(conn, *request, deadline); !sent.ok()) return sent;
  ConnectReplyParser reply;
  return ReadReply(conn, deadline, [&](std::string_view& input) { return reply.Feed(input); });
}

Result<void> OpenSocks5Tunnel(Conn& conn, const std::string& host, int port,
                              const std::optional<ProxyCredentials>& credentials,
                              SteadyTime deadline) {
  Result<Socks5Handshake> handshake =
      Socks5Handshake::Begin(TunnelTarget{host, static_cast<uint16_t>(port)}, credentials);
  if (!handshake.ok()) return handshake.error();
  if (Result<void> sent = Send(conn, handshake->TakeOutput(), deadline); !sent.ok()) return sent;
  // The handshake answers each of the proxy's messages (the method, then the login) with the
  // next of its own before the proxy's following message can come.
  return ReadReply(conn, deadline, [&](std::string_view& input) -> Result<bool> {
    while (!input.empty()) {
      Result<bool> open = handshake->Feed(input);
      if (!open.ok() || *open) return open;
    }
    std::string out = handshake->TakeOutput();
    if (out.empty()) return false;
    if (Result<void> sent = Send(conn, out, deadline); !sent.ok()) return sent.error();
    return false;
  });
}

}  // namespace pr::http
