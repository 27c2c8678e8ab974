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
// A stream reset while the body is read, whatever its code (NO_ERROR too), fails it with
// "HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)" and `stream_error`.
//
// Every fault ends the exchange at once. A connection error that nghttp2 finds in the server's
// input (bad header compression, a frame on a stream it may not use or over the size we
// allow, a bad SETTINGS value, a flow-control violation) sends its GOAWAY and fails the
// exchange with "http2: connection error: PROTOCOL_ERROR (err 1): DATA: stream in idle" (the
// code and nghttp2's reason); what still comes is neither read nor taken as a sign of life. An
// answer that is complete ends the exchange even when the request's body is not all sent (the
// stream is then reset with NO_ERROR). A request that finds no free stream (the server's
// SETTINGS_MAX_CONCURRENT_STREAMS) ends as kRefused with "http2: no free stream on the
// connection (the server allows 0)" instead of waiting in the queue, and such a connection is
// not Reusable. The server's SETTINGS are acknowledged before anything more is read, also when
// the answer and a GOAWAY came with them.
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

  // Whether another request may be sent on it: no GOAWAY, no failure, not closed, a stream
  // free. Reads (and answers) what has arrived meanwhile, without waiting.
  bool Reusable();

 private:
  H2Connection() = default;
  struct Session;
  std::unique_ptr<Session> s_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H2_CONNECTION_H_
