// The one adapter over OpenSSL: PEM and X.509 parsing for the TLS configuration, the service
// account CA check and the credential plugin's client certificates, the client certificate hook
// of the TLS handshake, and the texts of certificate verification results.
//
// Callers see PEM text, DER bytes and our own types only; OpenSSL objects never leave
// tls_openssl.cc. The parsing functions leave this thread's OpenSSL error queue empty, so a
// later TLS call does not pick up a stale entry.
#ifndef PUBLISH_ROUTE_HTTP_TLS_OPENSSL_H_
#define PUBLISH_ROUTE_HTTP_TLS_OPENSSL_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/client_certificate.h"

namespace pr::http {

// One PEM block: its type ("CERTIFICATE", "RSA PRIVATE KEY", ...), whether it carried headers
// ("Proc-Type: ..."), and its Base64-decoded body.
struct PemBlock {
  std::string type;
  bool has_headers = false;
  std::string bytes;
};

// What ReadPemBlocks does at a block it cannot decode (broken Base64, no end line, ...).
enum class BadPemBlock {
  kEndsList,  // the list ends before it; blocks after it are not read
  kFails,     // the read fails with OpenSSL's reason ("bad base64 decode")
  kSkipped,   // reading resumes behind the block's "-----BEGIN ", so later blocks still count
};

// Every PEM block of `pem` in order; text around and between blocks is skipped. With kSkipped a
// block starts at any "-----BEGIN ", also inside a line. Fails as `bad` says, with "PEM data too
// large" beyond 2 GiB, or with OpenSSL's reason when it runs out of memory.
Result<std::vector<PemBlock>> ReadPemBlocks(std::string_view pem, BadPemBlock bad);

// Parses the start of `der` as one X.509 certificate and gives how many bytes it took (fewer
// than der.size() when bytes trail it). Fails with OpenSSL's reason ("wrong tag").
Result<size_t> ParseCertificateDer(std::string_view der);

// Parses `der` as a private key: PKCS #8, PKCS #1 (RSA) or SEC 1 (EC), told apart by their
// structure. Fails with OpenSSL's reason ("unsupported"), which never holds key material.
Result<void> CheckPrivateKeyDer(std::string_view der);

// Whether the private key `key_der` belongs to the public key of the certificate `cert_der`
// (both DER as above); false also when either does not parse.
bool KeyMatchesCertificate(std::string_view cert_der, std::string_view key_der);

// Parses CA bytes: every PEM block of type "CERTIFICATE" without headers is parsed as X.509,
// other blocks are skipped. Gives the accepted certificates re-encoded as one PEM bundle, so
// the HTTP library trusts exactly these. Fails with "unable to parse bytes as PEM block" (no
// PEM block at all), "failed to parse certificate: %w" (OpenSSL's reason) or "no valid
// certificate authority data seen" (PEM blocks, but no certificate).
Result<std::string> ParseRootCertificates(std::string_view pem);

// Adds every certificate of `pem`, a bundle as ParseRootCertificates gives it, to `x509_store`
// (an X509_STORE*) and gives how many it added. The certificates of the bundle that
// ParseRootCertificates gave last are added as they were decoded then, not decoded again:
// OpenSSL 3.0 decodes every certificate's public key through its generic decoder machinery,
// which costs more than the rest of the certificate.
int AddRootCertificates(void* x509_store, std::string_view pem);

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

// Initialises OpenSSL for a process that never cleans up after it: OpenSSL's own clean-up at
// exit only frees memory, which the end of the process frees anyway, and it costs about 3 % of
// a whole run (bench/README.md). OpenSSL is also told not to load the crypto library's error
// texts with the first error state: TakeOpenSslReason reads them when it first makes a text,
// since only a failing run needs one. Must come before any other OpenSSL call of the process
// (the shared object of net_library.h calls it when it is loaded).
void InitOpenSslWithoutCleanup();

// Tells OpenSSL not to load the TLS library's error texts with the first TLS context, for the
// same reason. Must come before the first TLS context is made.
void InitOpenSslForTls();

// OpenSSL's reason for the first error queued on this thread (the root cause; later entries
// only say where it surfaced), `fallback` when none is queued, with the library's name in front
// when `with_library` ("asn1 encoding routines: wrong tag"). The queue is emptied, so later
// calls start clean.
std::string TakeOpenSslReason(const char* fallback, bool with_library = false);

// Installs on `ssl_ctx` (an SSL_CTX*) a certificate callback that runs only when the server
// asks for a client certificate and presents what `hook->certificate` gives.
void InstallHandshakeHook(void* ssl_ctx, HandshakeHook* hook);

// The text of an X.509 verification result code (as the TLS library reports it), in the words
// of "x509: ..." texts: "certificate signed by unknown authority", "certificate has expired or
// is not yet valid", else OpenSSL's description.
std::string VerifyResultText(long verify_result);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TLS_OPENSSL_H_
