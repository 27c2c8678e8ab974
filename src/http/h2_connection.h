// An HTTP/2 connection over nghttp2: SETTINGS, HPACK, flow control, RST_STREAM and GOAWAY are
// nghttp2's; this class runs one request at a time on it from the caller's thread.
//
// While an exchange runs, a poll loop waits for input with the health timers: when nothing at
// all has been received for the read-idle time a PING goes out, and when its acknowledgement
// has not come within the ping time the connection is closed and the exchange fails with
// "http2: client connection lost". A request that the server refused unprocessed (RST_STREAM
// REFUSED_STREAM, or a GOAWAY whose last stream id lies below it) ends as kRefused, so the
// caller may send it again on a new connection. An answer head (1xx heads included) larger
// than kDefaultMaxHeaderBytes, counted as HTTP/2 counts a header list, fails with "server
// response headers exceeded 1048576 bytes".
// A stream reset while the body is read fails it with "HTTP/2 stream 1 was not closed cleanly:
// INTERNAL_ERROR (err 2)" and `stream_error`.
#ifndef PUBLISH_ROUTE_HTTP_H2_CONNECTION_H_
#define PUBLISH_ROUTE_HTTP_H2_CONNECTION_H_

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/system.h"
#include "http/conn.h"
#include "http/exchange.h"

namespace pr::http {

struct H2Health {
  std::optional<std::chrono::milliseconds> read_idle;  // nullopt: no pings
  std::chrono::milliseconds ping_timeout{15000};
};

class H2Connection {
 public:
  // Starts the session (the client preface and SETTINGS are sent with the first request).
  // `clock` gives the times the deadlines and health timers are measured on; it must outlive
  // the connection.
  static Result<std::unique_ptr<H2Connection>> Start(std::unique_ptr<Conn> conn, H2Health health,
                                                     MonotonicClock& clock);
  ~H2Connection();

  ExchangeEnd RoundTrip(const OutgoingRequest& request, const AnswerSink& sink,
                        const ExchangeTimes& times);

  // Whether another request may be sent on it: no GOAWAY, no failure, not closed.
  bool Reusable();

 private:
  H2Connection() = default;
  struct Session;
  std::unique_ptr<Session> s_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H2_CONNECTION_H_
