// Fuzz target: the HTTP/2 answer path. The client sends one POST over the in-memory
// connection pair; the input is what the server sends after the client's preface, fed in
// pieces, one piece each time the client waits. The first byte chooses the health pings on or
// off, a request body larger than the first window or a small one, and whether the server
// closes the connection or goes silent once the input is used up.
//
// Whatever the input, the exchange ends (complete, failed or refused) by the deadline; when the
// server closes, it ends without waiting for the clock at all; and once the client has ended
// the connection for a protocol error (its GOAWAY with an error code), it never waits either:
// an ended session must not leave the exchange waiting for the health check or the deadline.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/fake_system_test_util.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/pieces.h"
#include "http/h2_connection.h"
#include "http/h2_peer_test_util.h"

namespace {

using namespace pr::http;
using std::chrono::seconds;

bool SentConnectionError(const h2test::ScriptedH2Server& server) {
  for (const h2test::H2Frame& f : server.ClientFrames(h2test::kGoAway)) {
    if (f.payload.size() >= 8 && f.ErrorCode() != h2test::kNoError) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool pings = (data[0] & 1) != 0;
  const bool large_body = (data[0] & 2) != 0;
  const bool closes = (data[0] & 4) != 0;
  std::string_view input = pr::fuzz::AsText(data + 1, size - 1);

  pr::FakeSystem clock;
  h2test::ScriptedH2Server server(clock);
  for (std::string_view piece : pr::fuzz::Pieces(input)) server.Then(std::string(piece));
  if (closes) server.ThenClose();

  H2Health health;
  if (pings) health = {.read_idle = seconds(30), .ping_timeout = seconds(15)};
  pr::Result<std::unique_ptr<H2Connection>> h2 =
      H2Connection::Start(server.ClientEnd(), health, clock);
  if (!h2.ok()) pr::fuzz::PropertyFailed("start");

  OutgoingRequest request;
  request.method = "POST";
  request.scheme = "https";
  request.authority = "127.0.0.1:6443";
  request.target = "/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes";
  request.body = std::make_shared<const std::string>(large_body ? 100000 : 2, 'b');
  request.body_size = request.body->size();
  bool head = false;
  size_t body_bytes = 0;
  AnswerSink sink;
  sink.head = [&](int, const HttpHeaders&) -> pr::Result<void> {
    if (head) pr::fuzz::PropertyFailed("two final heads");
    head = true;
    return pr::Ok();
  };
  sink.body = [&](std::string_view bytes) -> pr::Result<bool> {
    if (!head) pr::fuzz::PropertyFailed("body before the head");
    body_bytes += bytes.size();
    return body_bytes < 64 * 1024;  // a caller that has enough stops the body
  };

  const pr::FakeSystem::MonotonicTime start = clock.MonotonicNow();
  const pr::FakeSystem::MonotonicTime deadline = start + std::chrono::hours(1);
  ExchangeEnd end = (*h2)->RoundTrip(request, sink, {deadline});
  const auto waited = clock.MonotonicNow() - start;

  if (waited > deadline - start) pr::fuzz::PropertyFailed("waited past the deadline");
  if (closes && waited.count() != 0) pr::fuzz::PropertyFailed("waited for a closed peer");
  if (SentConnectionError(server) && waited.count() != 0) {
    pr::fuzz::PropertyFailed("waited after a connection error");
  }
  if (end.kind != ExchangeEnd::kComplete && !end.error) pr::fuzz::PropertyFailed("no error");
  if (end.kind == ExchangeEnd::kComplete && !end.head_seen) pr::fuzz::PropertyFailed("no head");
  if (end.kind == ExchangeEnd::kRefused && end.head_seen) pr::fuzz::PropertyFailed("refused");
  if (end.head_seen != head) pr::fuzz::PropertyFailed("head seen");
  if (end.stream_error && !end.head_seen) pr::fuzz::PropertyFailed("stream error");
  // The client's own "http2: ..." failures (a connection error, a lost or abandoned connection)
  // leave nothing to reuse.
  if (end.kind == ExchangeEnd::kFailed && end.error->text().starts_with("http2: ") &&
      (*h2)->Reusable()) {
    pr::fuzz::PropertyFailed("reusable after the connection failed");
  }
  return 0;
}
