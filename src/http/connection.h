// One connection of the transport, made for one route: TCP to the server or to its proxy, the
// proxy's TLS and tunnel (HTTP CONNECT or SOCKS5), the server's TLS, and then HTTP/2 when the
// server chose "h2" by ALPN, else HTTP/1.1.
//
// The failures are those of dial.h, tls_conn.h and the tunnels, with "proxyconnect tcp: " in
// front of a failure to reach or verify the proxy.
#ifndef PUBLISH_ROUTE_HTTP_CONNECTION_H_
#define PUBLISH_ROUTE_HTTP_CONNECTION_H_

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "http/client_certificate.h"
#include "http/exchange.h"
#include "http/h1_connection.h"
#include "http/h2_connection.h"
#include "http/tls_conn.h"
#include "http/transport_options.h"
#include "http/tunnel_target.h"

namespace pr::http {

struct Proxy {
  std::string scheme;  // "http", "https" or "socks5h"
  std::string host;
  int port = 0;
  std::optional<ProxyCredentials> credentials;
};

// What one connection is made for; a kept connection serves only requests of the same route.
struct RouteKey {
  std::string scheme, host, proxy;  // host in lower case; proxy the proxy's URL, "" none
  int port = 0;
  bool operator==(const RouteKey&) const = default;
};

struct Connection {
  RouteKey key;
  std::unique_ptr<H2Connection> h2;  // exactly one of the two
  std::unique_ptr<H1Connection> h1;

  bool Reusable() { return h2 ? h2->Reusable() : h1->Reusable(); }
  ExchangeEnd RoundTrip(const OutgoingRequest& r, const AnswerSink& s, const ExchangeTimes& t) {
    return h2 ? h2->RoundTrip(r, s, t) : h1->RoundTrip(r, s, t);
  }
};

// The TLS contexts of one transport, each made when first needed and then kept: one for the
// servers (the options' CA, HTTP/2 by ALPN when offered, the client certificate) and one for
// https proxies (the same CA, HTTP/1.1 only, no client certificate).
class TlsContexts {
 public:
  // `options` must outlive the object.
  TlsContexts(const TransportOptions& options, std::shared_ptr<ClientCertificateSource> certs);
  Result<TlsContext*> Get(bool for_proxy);

 private:
  const TransportOptions& options_;
  const std::shared_ptr<ClientCertificateSource> certs_;
  std::unique_ptr<TlsContext> server_, proxy_;
};

// Opens a connection for `key` to `host` (the URL's host, without brackets), through `proxy`
// when set, within the options' connect and TLS handshake limits and `deadline`.
Result<std::unique_ptr<Connection>> OpenConnection(const RouteKey& key, const std::string& host,
                                                   const std::optional<Proxy>& proxy,
                                                   const TransportOptions& options,
                                                   TlsContexts& tls, SteadyTime deadline);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_CONNECTION_H_
