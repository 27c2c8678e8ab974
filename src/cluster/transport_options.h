// The transport choice: which transport the route client gets and how it behaves, decided
// once from the settings, the TLS configuration and the environment when the client is made.
//
// With a TLS configuration or a proxy in the settings the route client has a transport of its
// own: the settings' proxy (else the environment's), compression as the settings say, HTTP/2
// offered unless DISABLE_HTTP2 is non-empty or the next protocols lack "h2", and the HTTP/2
// health times of HTTP2_READ_IDLE_TIMEOUT_SECONDS / HTTP2_PING_TIMEOUT_SECONDS. Otherwise it
// uses the default transport: environment proxies, compression on, HTTP/2 offered, and those
// variables without effect. Both have a 30 s connect limit, 30 s TCP keep-alive and a 10 s TLS
// handshake limit.
#ifndef PUBLISH_ROUTE_CLUSTER_TRANSPORT_OPTIONS_H_
#define PUBLISH_ROUTE_CLUSTER_TRANSPORT_OPTIONS_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cluster/client_settings.h"
#include "cluster/proxy_choice.h"
#include "cluster/tls_config.h"

namespace pr::cluster {

struct TransportOptions {
  bool own_transport = false;
  std::optional<TlsConfig> tls;
  std::string fixed_proxy;     // the settings' proxy for every request, normalised; "" none
  ProxyEnvironment proxy_env;  // used when there is no fixed proxy
  bool offer_http2 = true;
  bool compression = true;
  // HTTP/2 health: probe after read_idle without input, give up ping_timeout later. Unset when
  // HTTP/2 is not offered or a read-idle time of 0 or less turns probing off.
  std::optional<std::chrono::seconds> health_read_idle;
  std::chrono::seconds health_ping_timeout{15};
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds keep_alive{30};
  std::chrono::seconds tls_handshake_timeout{10};
  std::chrono::nanoseconds timeout{0};  // whole exchange; 0 none
};

// Decides the options; writes the information line "HTTP2 has been explicitly disabled" and
// the "Illegal HTTP2_..." warning lines of the route client's own transport.
TransportOptions MakeTransportOptions(const ClientSettings& settings, std::optional<TlsConfig> tls,
                                      const EnvLookup& lookup);

// A decimal integer with optional sign that fits an int, as the health variables are read.
// Fails with `parsing %q: invalid syntax` or `parsing %q: value out of range`.
Result<int> ParseInt(std::string_view text);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_TRANSPORT_OPTIONS_H_
