// The transport's options from the client settings: the TLS configuration and the transport
// choice, decided once when the HTTP client is made.
//
// The TLS configuration is made only when the settings carry a TLS field (a CA, a client
// certificate with its key, the insecure switch, a server name, next protocols). Making reads
// the files at once (inline data wins over the file of the same item), refuses a CA together
// with the insecure switch, parses the CA and an inline client pair; a pair given only as two
// files is read again when a handshake needs it, at most once a second.
//
// With a TLS configuration or a proxy in the settings the route client has a transport of its
// own: the settings' proxy (else the environment's), compression as the settings say, HTTP/2
// offered unless DISABLE_HTTP2 is non-empty or the next protocols lack "h2", and the HTTP/2
// health times of HTTP2_READ_IDLE_TIMEOUT_SECONDS / HTTP2_PING_TIMEOUT_SECONDS. Otherwise it
// uses the default transport: environment proxies, compression on, HTTP/2 offered, and those
// variables without effect. Both have a 30 s connect limit, 30 s TCP keep-alive and a 10 s TLS
// handshake limit.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_TRANSPORT_SETTINGS_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_TRANSPORT_SETTINGS_H_

#include <optional>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "http/tls_config.h"
#include "http/transport_options.h"

namespace pr::cluster {

// Whether the settings ask for a TLS configuration at all.
bool HasTlsFields(const TlsSettings& tls);

// The configuration, or nullopt when HasTlsFields is false. Files are read through `system`.
// Failures: the read error ("open PATH: reason"), "specifying a root certificates file with
// the insecure flag is not allowed", "tls-server-name %q is neither a host name nor an IP
// address" (base/host_name.h has the rule), "unable to load root certificates: %w", and
// CheckKeyPair's texts for an inline pair. `system` must outlive the configuration's
// certificate source.
Result<std::optional<http::TlsConfig>> MakeTlsConfig(const TlsSettings& tls, System& system);

// Decides the options from the settings and `system`'s environment; writes the information
// line "HTTP2 has been explicitly disabled" and the "Illegal HTTP2_..." warning lines of the
// route client's own transport.
http::TransportOptions MakeTransportOptions(const ClientSettings& settings,
                                            std::optional<http::TlsConfig> tls, System& system);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_TRANSPORT_SETTINGS_H_
