// Checking the client certificate and key a credential plugin returned, before they are
// cached and presented in TLS handshakes.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CERT_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CERT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pr::cluster {

// Parses `cert_pem` (one or more CERTIFICATE blocks, the leaf first) and `key_pem` (the first
// block whose type ends in "PRIVATE KEY", PKCS #8, PKCS #1 or SEC 1; encrypted keys are
// refused, never prompted for) as a pair. Gives the DER bytes of the certificate chain, so a
// new certificate can be told from the previous one. Errors:
//   "failed parsing client key/certificate: %v" (no usable PEM block, a key that does not
//     parse, a key that does not belong to the leaf certificate);
//   "failed parsing client leaf certificate: %v" (the first certificate is not X.509).
// The texts name the problem (OpenSSL's reason text), never the key material.
Result<std::vector<std::string>> ParseClientCertificatePair(std::string_view cert_pem,
                                                            std::string_view key_pem);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CERT_H_
