// The client certificate that a connection presents when the server asks for one during the
// TLS handshake: the PEM pair, and the source that gives it at handshake time.
#ifndef PUBLISH_ROUTE_HTTP_CLIENT_CERTIFICATE_H_
#define PUBLISH_ROUTE_HTTP_CLIENT_CERTIFICATE_H_

#include <optional>
#include <string>

#include "base/error.h"

namespace pr::http {

// A client certificate and key in PEM form.
struct ClientCertificate {
  std::string cert_pem;
  std::string key_pem;
  bool operator==(const ClientCertificate&) const = default;
};

// The client certificate to present when the server asks for one.
class ClientCertificateSource {
 public:
  virtual ~ClientCertificateSource() = default;
  // The pair, nullopt for none, or the error that fails the handshake.
  virtual Result<std::optional<ClientCertificate>> Current() = 0;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_CLIENT_CERTIFICATE_H_
