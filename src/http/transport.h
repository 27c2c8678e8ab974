// The transport: sends one request over HTTP/1.1 or HTTP/2 (TLS, proxies, gzip) and gives the
// answer. It is the innermost RoundTripper of the HTTP client.
//
// The request carries exactly its own headers plus Host (":authority"), Content-Length and,
// when compression is on and the request names no Accept-Encoding of its own,
// "Accept-Encoding: gzip" (the answer is then decoded, and its Content-Encoding and
// Content-Length, which describe the encoded body, are dropped). Redirects are followed here
// (redirect_policy.h) so credentials can be dropped when the origin changes. A request holding
// an unsafe header is refused before anything is sent (header_safety.h).
//
// One connection is kept and reused by the next request to the same server through the same
// proxy while the server keeps it open. A request that an HTTP/2 server refused unprocessed is
// sent again on a new connection, up to kRefusedResends times.
//
// Errors before an answer's status line and headers have arrived are the Result's error, with
// the cause in the network or TLS layer's words (dial.h, tls_conn.h, h2_connection.h, and
// "proxyconnect tcp: " in front of a failure to reach or verify the proxy); a failure while the
// body is read keeps the answer and sets body_error (body_stream_error for an HTTP/2 stream
// that was reset). The overall time limit gives "timeout exceeded while awaiting headers".
#ifndef PUBLISH_ROUTE_HTTP_TRANSPORT_H_
#define PUBLISH_ROUTE_HTTP_TRANSPORT_H_

#include <functional>
#include <memory>

#include "http/client_certificate.h"
#include "http/message.h"
#include "http/transport_options.h"

namespace pr::http {

inline constexpr int kRefusedResends = 5;

struct Transport {
  std::unique_ptr<RoundTripper> round_tripper;
  // Drops every kept connection, so the next request makes a fresh one with a full handshake.
  // Safe to call from any thread and after the transport is gone.
  std::function<void()> close_all;
};

// `client_certificate` is asked when a server requests a client certificate; nullptr: none.
Transport NewTransport(TransportOptions options,
                       std::shared_ptr<ClientCertificateSource> client_certificate);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TRANSPORT_H_
