#include "http/connection.h"

#include <algorithm>

#include "base/real_system.h"
#include "http/dial.h"
#include "http/proxy_tunnel.h"

namespace pr::http {
namespace {

using Clock = std::chrono::steady_clock;

// When a TLS handshake that starts now must be done.
SteadyTime HandshakeBy(const TransportOptions& options, SteadyTime deadline) {
  return std::min(deadline, Clock::now() + options.tls_handshake_timeout);
}

// TCP to the proxy, its TLS when it is an https proxy, and the tunnel to the server.
Result<std::unique_ptr<Conn>> ThroughProxy(const Proxy& proxy, const std::string& host, int port,
                                           bool tunnel_needed, const DialOptions& dial,
                                           const TransportOptions& options, TlsContexts& tls,
                                           SteadyTime connect_by, SteadyTime deadline) {
  Result<std::unique_ptr<Conn>> dialled = DialTcp(proxy.host, proxy.port, dial);
  if (!dialled.ok()) return Error("proxyconnect tcp: " + dialled.error().text());
  std::unique_ptr<Conn> conn = std::move(*dialled);
  if (proxy.scheme == "https") {
    Result<TlsContext*> ctx = tls.Get(true);
    if (!ctx.ok()) return ctx.error();
    Result<TlsContext::Handshaken> handshaken =
        (*ctx)->Handshake(std::move(conn), proxy.host, HandshakeBy(options, deadline));
    if (!handshaken.ok()) return Error("proxyconnect tcp: " + handshaken.error().text());
    conn = std::move(handshaken->conn);
  }
  Result<void> opened = Ok();
  if (proxy.scheme == "socks5h") {
    opened = OpenSocks5Tunnel(*conn, host, port, proxy.credentials, connect_by);
  } else if (tunnel_needed) {
    opened = OpenConnectTunnel(*conn, host, port, proxy.credentials, connect_by);
  }
  if (!opened.ok()) return opened.error();
  return conn;
}

}  // namespace

TlsContexts::TlsContexts(const TransportOptions& options,
                         std::shared_ptr<ClientCertificateSource> certs)
    : options_(options), certs_(std::move(certs)) {}

Result<TlsContext*> TlsContexts::Get(bool for_proxy) {
  std::unique_ptr<TlsContext>& ctx = for_proxy ? proxy_ : server_;
  if (ctx) return ctx.get();
  TlsClientOptions o;
  if (options_.tls) {
    o.root_pem = options_.tls->root_pem;
    o.insecure = options_.tls->insecure;
  }
  if (for_proxy) {
    o.alpn = {"http/1.1"};
  } else {
    o.alpn = options_.offer_http2 ? std::vector<std::string>{"h2", "http/1.1"}
                                  : std::vector<std::string>{"http/1.1"};
    if (certs_) o.certificate = [certs = certs_] { return certs->Current(); };
  }
  Result<std::unique_ptr<TlsContext>> made = TlsContext::Make(o);
  if (!made.ok()) return made.error();
  ctx = std::move(*made);
  return ctx.get();
}

Result<std::unique_ptr<Connection>> OpenConnection(const RouteKey& key, const std::string& host,
                                                   const std::optional<Proxy>& proxy,
                                                   const TransportOptions& options,
                                                   TlsContexts& tls, SteadyTime deadline) {
  DialOptions dial;
  dial.keep_alive = options.keep_alive;
  auto connect_by = std::min(deadline, Clock::now() + options.connect_timeout);
  dial.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(connect_by - Clock::now());
  bool https = key.scheme == "https";
  Result<std::unique_ptr<Conn>> dialled =
      proxy ? ThroughProxy(*proxy, host, key.port, https, dial, options, tls, connect_by, deadline)
            : DialTcp(host, key.port, dial);
  if (!dialled.ok()) return dialled.error();
  std::unique_ptr<Conn> conn = std::move(*dialled);
  auto made = std::make_unique<Connection>();
  made->key = key;
  if (https) {
    Result<TlsContext*> ctx = tls.Get(false);
    if (!ctx.ok()) return ctx.error();
    std::string name =
        options.tls && !options.tls->server_name.empty() ? options.tls->server_name : host;
    Result<TlsContext::Handshaken> handshaken =
        (*ctx)->Handshake(std::move(conn), name, HandshakeBy(options, deadline));
    if (!handshaken.ok()) return handshaken.error();
    if (handshaken->alpn == "h2") {
      H2Health health;
      if (options.health_read_idle) health.read_idle = *options.health_read_idle;
      health.ping_timeout = options.health_ping_timeout;
      Result<std::unique_ptr<H2Connection>> h2 =
          H2Connection::Start(std::move(handshaken->conn), health, RealMonotonicClock());
      if (!h2.ok()) return h2.error();
      made->h2 = std::move(*h2);
      return made;
    }
    conn = std::move(handshaken->conn);
  }
  made->h1 = std::make_unique<H1Connection>(std::move(conn), RealMonotonicClock());
  return made;
}

}  // namespace pr::http
