// TLS on OpenSSL: the client context of a transport and the handshake over a connection.
//
// The context asks for TLS 1.2 at least. It trusts exactly the given CA certificates (the
// system's roots are then never loaded), each of them a trust anchor even when it is an
// intermediate CA; else the system's roots, up to a self-signed one; nothing at all when
// insecure. The server name is checked against the certificate's subjectAltName only, never
// its subject CN.
// A client certificate is presented only when the server asks for one: the certificate
// function runs then, once per full handshake (sessions are never resumed, so every new
// connection makes one). The handshake runs over any Conn, so TLS inside a TLS tunnel (an https
// proxy) works the same as TLS over TCP.
//
// Handshake failures:
//   "TLS handshake timeout"                                            the deadline passed
//   "tls: failed to verify certificate: x509: certificate signed by unknown authority"
//   "tls: failed to verify certificate: x509: certificate is not valid for NAME"
//   "tls: failed to verify certificate: x509: certificate relies on legacy Common Name field,
//    use SANs instead"                       no subjectAltName, and only the subject CN is NAME
//   "tls: failed to verify certificate: x509: ..." other verification results
//   the certificate function's own error                               it failed
//   "tls: handshake failed: REASON"                                    anything else
#ifndef PUBLISH_ROUTE_HTTP_TLS_CONN_H_
#define PUBLISH_ROUTE_HTTP_TLS_CONN_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/conn.h"
#include "http/tls_openssl.h"

namespace pr::http {

struct TlsClientOptions {
  std::optional<std::string> root_pem;  // PEM certificates to trust; nullopt: system roots
  bool insecure = false;                // no verification at all
  std::vector<std::string> alpn;        // offered protocols in order; empty: no ALPN
  HandshakeCertificateFn certificate;   // asked when the server requests one; empty: none
};

class TlsContext {
 public:
  // Builds the OpenSSL context; fails with OpenSSL's reason (out of memory, unusable CA).
  static Result<std::unique_ptr<TlsContext>> Make(const TlsClientOptions& options);
  ~TlsContext();

  struct Handshaken {
    std::unique_ptr<Conn> conn;
    std::string alpn;  // the protocol the server chose, "" none
  };
  // Runs the handshake over `inner` (which the result then owns). `server_name`, without one
  // final dot, is sent as SNI (unless it is an IP address) and the certificate is verified
  // against it; the texts name it that way too.
  Result<Handshaken> Handshake(std::unique_ptr<Conn> inner, const std::string& server_name,
                               SteadyTime deadline);

 private:
  TlsContext() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TLS_CONN_H_
