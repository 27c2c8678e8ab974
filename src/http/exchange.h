// One request and its answer on one connection, as the HTTP/1.1 and HTTP/2 connections both
// run it: what goes out, where the answer goes, and how it ended.
#ifndef PUBLISH_ROUTE_HTTP_EXCHANGE_H_
#define PUBLISH_ROUTE_HTTP_EXCHANGE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/conn.h"
#include "http/message.h"

namespace pr::http {

// The fields go out in this order: Host (":authority" and the other pseudo-headers),
// Accept-Encoding when accept_gzip, Proxy-Authorization when given, the request's own fields,
// Content-Length when body_size is set.
struct OutgoingRequest {
  std::string method;
  std::string scheme;     // "http" or "https"
  std::string authority;  // host[:port], the Host header and :authority
  std::string target;     // "/path?query", or the absolute URL for an http proxy
  HttpHeaders headers;    // the request's own, without Host
  bool accept_gzip = false;
  std::string proxy_authorization;          // "" none
  std::optional<size_t> body_size;          // the Content-Length sent; unset none
  std::shared_ptr<const std::string> body;  // nullptr: none
};

// Where the answer goes while it is read.
struct AnswerSink {
  // The final head (interim 1xx answers are skipped). An error fails the exchange.
  std::function<Result<void>(int status, const HttpHeaders& headers)> head;
  // A piece of the body as it came on the wire. False stops reading (the caller has what it
  // wants; the connection may then be closed); an error fails the body.
  std::function<Result<bool>(std::string_view bytes)> body;
};

struct ExchangeEnd {
  enum Kind {
    kComplete,  // the whole answer was read (or the caller stopped it)
    kFailed,    // `error` says why; `head_seen` tells whether before or after the head
    kRefused,   // the server did not process the request: it may be sent again elsewhere
                // (`error` says so, for when it is not)
  };
  Kind kind = kComplete;
  bool head_seen = false;
  std::optional<Error> error;
  bool stream_error = false;  // an HTTP/2 stream reset while the body was read
};

// Deadlines of one exchange; time_point::max() is none.
struct ExchangeTimes {
  SteadyTime deadline = SteadyTime::max();  // the whole exchange
};

// The failure text of an exchange whose deadline passed, before or after the answer's head;
// the same on both protocols.
inline std::string ExchangeTimeoutText(bool head_seen) {
  return head_seen ? "timeout exceeded while reading body"
                   : "timeout exceeded while awaiting headers";
}

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_EXCHANGE_H_
