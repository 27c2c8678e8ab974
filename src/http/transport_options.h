// The options of one transport: whether it is a transport of its own (with TLS options or a
// fixed proxy) or the default one, its proxy, HTTP/2 and compression switches, the HTTP/2
// health times and its time limits. The cluster side decides them from the client settings
// and the environment (cluster/settings/transport_settings.h).
#ifndef PUBLISH_ROUTE_HTTP_TRANSPORT_OPTIONS_H_
#define PUBLISH_ROUTE_HTTP_TRANSPORT_OPTIONS_H_

#include <chrono>
#include <optional>
#include <string>

#include "http/proxy_choice.h"
#include "http/tls_config.h"

namespace pr::http {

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

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TRANSPORT_OPTIONS_H_
