// The one adapter over OpenSSL: PEM and X.509 parsing for the TLS configuration, the client
// certificate hook of the TLS handshake, and the texts of certificate verification results.
//
// Callers see PEM text and our own types only; OpenSSL objects never leave tls_openssl.cc.
#ifndef PUBLISH_ROUTE_CLUSTER_TLS_OPENSSL_H_
#define PUBLISH_ROUTE_CLUSTER_TLS_OPENSSL_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cluster/credential_plugin.h"

namespace pr::cluster {

// Parses CA bytes: every PEM block of type "CERTIFICATE" without headers is parsed as X.509,
// other blocks are skipped. Gives the accepted certificates re-encoded as one PEM bundle, so
// the HTTP library trusts exactly these. Fails with "unable to parse bytes as PEM block" (no
// PEM block at all), "failed to parse certificate: %w" (OpenSSL's reason) or "no valid
// certificate authority data seen" (PEM blocks, but no certificate).
Result<std::string> ParseRootCertificates(std::string_view pem);

// Checks that `pair` is a usable certificate (chain) and matching private key. Fails with
// "tls: failed to find any PEM data in certificate input", "tls: failed to find any PEM data in
// key input", "tls: failed to parse certificate: %s", "tls: failed to parse private key: %s"
// (%s being OpenSSL's reason) or "tls: private key does not match public key". The texts never
// hold any part of the key.
Result<void> CheckKeyPair(const ClientCertificate& pair);

// What the handshake asks when the server requests a client certificate: the pair to present,
// nullopt for none, or an error that fails the handshake.
using HandshakeCertificateFn = std::function<Result<std::optional<ClientCertificate>>()>;

// The state the handshake hook reads; it must outlive every connection made with the context.
struct HandshakeHook {
  HandshakeCertificateFn certificate;
  // The error of the last failed certificate callback, for the transfer's error text.
  std::optional<Error> failure;
};

// Installs on `ssl_ctx` (an SSL_CTX*) a certificate callback that runs only when the server
// asks for a client certificate and presents what `hook->certificate` gives.
void InstallHandshakeHook(void* ssl_ctx, HandshakeHook* hook);

// The text of an X.509 verification result code (as the TLS library reports it), in the words
// of "x509: ..." texts: "certificate signed by unknown authority", "certificate has expired or
// is not yet valid", else OpenSSL's description.
std::string VerifyResultText(long verify_result);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_TLS_OPENSSL_H_
