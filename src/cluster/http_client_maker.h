// MakeHttpClient with its outside world passed in: file reading, the clock, the environment
// and the transport factory, so the making and the chain it builds are testable in memory.
#ifndef PUBLISH_ROUTE_CLUSTER_HTTP_CLIENT_MAKER_H_
#define PUBLISH_ROUTE_CLUSTER_HTTP_CLIENT_MAKER_H_

#include <functional>
#include <memory>

#include "cluster/clock.h"
#include "cluster/curl_transport.h"
#include "cluster/http_transport.h"
#include "cluster/proxy_choice.h"
#include "cluster/tls_config.h"
#include "cluster/token_source.h"
#include "cluster/transport_options.h"

namespace pr::cluster {

struct HttpClientSeams {
  FileReader read_file;
  Clock* clock = nullptr;  // must outlive the client made with these seams
  EnvLookup env;
  std::function<CurlTransport(TransportOptions, std::shared_ptr<ClientCertificateSource>)>
      make_transport;
};

// The real file system, steady clock, process environment and libcurl transport.
HttpClientSeams RealHttpClientSeams();

// MakeHttpClient's steps: credential plugin and auth provider; TLS configuration; transport
// options and transport; then the credential plugin's decorator, the credentials, user agent
// and impersonation decorators, each wrapping the one before.
Result<HttpClient> MakeHttpClientWith(const ClientSettings& settings, const HttpClientSeams& seams);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_HTTP_CLIENT_MAKER_H_
