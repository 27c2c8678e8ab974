// The transport: sends one request over libcurl (OpenSSL, nghttp2) and gives the answer.
//
// The request carries exactly its own headers plus Host, Content-Length and, when compression
// is on and the request names no Accept-Encoding of its own, "Accept-Encoding: gzip" (the
// answer is then decoded, and its Content-Encoding and Content-Length describe the decoded
// body by being dropped). libcurl adds nothing else: no Expect, no Accept, no Content-Type, no
// User-Agent, no proxy of its own choosing. Redirects are followed here (redirect_policy.h),
// not by libcurl, so credentials can be dropped when the origin changes. A request holding a
// header value with CR, LF or NUL is refused before anything is sent (header_safety.h).
//
// Errors before an answer's status line and headers have arrived are the Result's error, with
// the cause in the network or TLS layer's words:
//   refused / unreachable   "dial tcp 127.0.0.1:1: connect: connection refused"
//                           (the last address dialled; "proxyconnect tcp: " in front when the
//                           connection was to a proxy)
//   name lookup             "dial tcp: lookup HOST: no such host"
//   connect time limit      "dial tcp ADDR: i/o timeout"
//   TLS handshake limit     "TLS handshake timeout"
//   certificate rejected    "tls: failed to verify certificate: x509: certificate signed by
//                           unknown authority" / "...: x509: certificate is not valid for NAME"
//                           / "...: x509: certificate has expired or is not yet valid" / other
//                           OpenSSL verification texts
//   other TLS failures      "tls: handshake failed: " and libcurl's text; a failing client
//                           certificate gives that certificate's own error instead
//   reset before the answer "read tcp LOCAL->REMOTE: read: connection reset by peer"
//   closed without answer   "EOF"
//   closed inside the body  "unexpected EOF" (a body_error)
//   overall time limit      "timeout exceeded while awaiting headers"
//   too many redirects      "stopped after 10 redirects"
//   anything else           libcurl's error text
// A failure while the body is read keeps the answer and sets body_error (body_stream_error
// for an HTTP/2 stream that was not closed cleanly).
//
// HTTP/2 health: libcurl can neither send an HTTP/2 PING nor see its answer. The health times
// are approximated by TCP keep-alive probes after the read-idle time, at the ping-timeout
// interval, with TCP_USER_TIMEOUT of both together: a dead peer or path is detected and the
// connection closed, a peer whose kernel still acknowledges while its process hangs is not.
#ifndef PUBLISH_ROUTE_HTTP_CURL_TRANSPORT_H_
#define PUBLISH_ROUTE_HTTP_CURL_TRANSPORT_H_

#include <functional>
#include <memory>

#include "http/message.h"
#include "http/tls_config.h"
#include "http/transport_options.h"

namespace pr::http {

struct CurlTransport {
  std::unique_ptr<RoundTripper> round_tripper;
  // Closes every connection, so the next request makes a fresh one with a full handshake (no
  // session resumption). Safe to call from any thread and after the transport is gone.
  std::function<void()> close_all;
};

// `client_certificate` is asked when a server requests a client certificate; nullptr: none.
CurlTransport NewCurlTransport(TransportOptions options,
                               std::shared_ptr<ClientCertificateSource> client_certificate);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_CURL_TRANSPORT_H_
