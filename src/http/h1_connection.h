// An HTTP/1.1 connection: one request at a time, written and read with the HTTP/1.1 codecs.
//
// The answer is read by its framing (Content-Length, chunked, or to the connection's end);
// interim 1xx answers are skipped. An answer head larger than kMaxHeaderBlockBytes fails. The
// connection stays usable for the next request when the whole answer was read, its framing
// was known and neither side asked to close.
#ifndef PUBLISH_ROUTE_HTTP_H1_CONNECTION_H_
#define PUBLISH_ROUTE_HTTP_H1_CONNECTION_H_

#include <memory>

#include "base/system.h"
#include "http/conn.h"
#include "http/exchange.h"

namespace pr::http {

class H1Connection {
 public:
  // `clock` gives the times the deadlines are measured on; it must outlive the connection.
  H1Connection(std::unique_ptr<Conn> conn, MonotonicClock& clock);
  ~H1Connection();

  ExchangeEnd RoundTrip(const OutgoingRequest& request, const AnswerSink& sink,
                        const ExchangeTimes& times);

  // Whether another request may be sent: the last answer ended cleanly and the server has
  // neither closed the connection nor sent anything since.
  bool Reusable();

 private:
  std::unique_ptr<Conn> conn_;
  MonotonicClock& clock_;
  bool reusable_ = true;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H1_CONNECTION_H_
