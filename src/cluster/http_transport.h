// The HTTP client of the route client: the round-tripper chain (impersonation, user agent,
// credentials, credential plugin, transport) made from the route client settings.
//
// MakeHttpClient reads the TLS files and, without a bearer token, the token file, but opens no
// connection; the first RoundTrip does. The message types are http/message.h.
#ifndef PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_
#define PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_

#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/sys.h"
#include "cluster/client_settings.h"
#include "http/client_certificate.h"
#include "http/transport.h"
#include "http/message.h"
#include "http/transport_options.h"

namespace pr::cluster {

// Makes the HTTP client from the route client settings (credential plugin and auth provider,
// TLS configuration, transport, decorators, in that order). Fails with the texts of the
// settings' problems; opens no connection.
Result<http::HttpClient> MakeHttpClient(const ClientSettings& settings);

// MakeHttpClient's outside world: file reading, the clock, the environment and the transport
// factory, so the making and the chain it builds are testable in memory.
struct HttpClientSeams {
  FileReader read_file;
  Clock* clock = nullptr;  // must outlive the client made with these seams
  EnvLookup env;
  std::function<http::Transport(http::TransportOptions,
                                std::shared_ptr<http::ClientCertificateSource>)>
      make_transport;
};

// The real file system, steady clock, process environment and transport of http/transport.h.
HttpClientSeams RealHttpClientSeams();

// MakeHttpClient's steps: credential plugin and auth provider; TLS configuration; transport
// options and transport; then the credential plugin's decorator, the credentials, user agent
// and impersonation decorators, each wrapping the one before.
Result<http::HttpClient> MakeHttpClientWith(const ClientSettings& settings,
                                            const HttpClientSeams& seams);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_HTTP_TRANSPORT_H_
