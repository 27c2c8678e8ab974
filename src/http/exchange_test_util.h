// One exchange run for a test against a scripted peer (memory_conn_test_util.h): a POST sent
// through an HTTP/1.1 or HTTP/2 connection, and everything the caller would see of its answer,
// with the fake time it took.
#ifndef PUBLISH_ROUTE_HTTP_EXCHANGE_TEST_UTIL_H_
#define PUBLISH_ROUTE_HTTP_EXCHANGE_TEST_UTIL_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/fake_system_test_util.h"
#include "http/exchange.h"
#include "http/memory_conn_test_util.h"

namespace pr::http {

struct RecordedExchange {
  ExchangeEnd end;
  int status = 0;
  std::string body;
  bool hung = false;  // it waited for input with no deadline that could end the wait
  std::chrono::nanoseconds waited{0};  // fake time that passed
};

// Sends a POST of `body` to /apis on `connection` (an H1Connection or H2Connection) and
// records the answer; `clock` is the peer's.
template <class Connection>
RecordedExchange SendPost(Connection& connection, FakeSystem& clock, std::string body = "{}",
                          SteadyTime deadline = SteadyTime::max()) {
  OutgoingRequest request;
  request.method = "POST";
  request.scheme = "https";
  request.authority = "127.0.0.1:6443";
  request.target = "/apis";
  request.body_size = body.size();
  request.body = std::make_shared<const std::string>(std::move(body));
  RecordedExchange e;
  AnswerSink sink;
  sink.head = [&e](int status, const HttpHeaders&) -> Result<void> {
    e.status = status;
    return Ok();
  };
  sink.body = [&e](std::string_view bytes) -> Result<bool> {
    e.body += bytes;
    return true;
  };
  SteadyTime start = clock.MonotonicNow();
  try {
    e.end = connection.RoundTrip(request, sink, {deadline});
  } catch (const WaitsForever&) {
    e.hung = true;
  }
  e.waited = clock.MonotonicNow() - start;
  return e;
}

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_EXCHANGE_TEST_UTIL_H_
