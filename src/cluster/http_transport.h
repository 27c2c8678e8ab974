// The HTTP client of the route client: the round-tripper chain (impersonation, user agent,
// credentials, credential plugin, transport) made from the route client settings.
//
// MakeHttpClient reads the TLS files and, without a bearer token, the token file, but opens no
// connection; the first RoundTrip does. The message types are http/message.h.
#ifndef PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_
#define PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_

#include <functional>
#include <memory>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "http/client_certificate.h"
#include "http/transport.h"
#include "http/message.h"
#include "http/transport_options.h"

namespace pr::cluster {

// Makes the HTTP client from the route client settings (credential plugin and auth provider,
// TLS configuration, transport, decorators, in that order) over the transport of
// http/transport.h. Fails with the texts of the settings' problems; opens no connection.
// Files, the environment and the clocks are `system`'s, which must outlive the client.
Result<http::HttpClient> MakeHttpClient(const ClientSettings& settings, System& system);

// Makes the transport from its options and the client certificate to present (nullptr: none).
using TransportFactory = std::function<http::Transport(
    http::TransportOptions, std::shared_ptr<http::ClientCertificateSource>)>;

// MakeHttpClient's steps over the transport that `make_transport` gives: credential plugin and
// auth provider; TLS configuration; transport options and transport; then the credential
// plugin's decorator, the credentials, user agent and impersonation decorators, each wrapping
// the one before.
Result<http::HttpClient> MakeHttpClientWith(const ClientSettings& settings, System& system,
                                            const TransportFactory& make_transport);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_
