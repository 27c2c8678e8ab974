/*
 * Runs POST requests through H1Connection against a ScriptedPeer and checks how the exchange ends
 * and whether the connection may carry another. Peer, connection and deadline go by one
 * FakeSystem, so waits are compared as exact values. A table covers framings, closes and timeouts;
 * two further tests cover bytes that arrive between requests and a write that stalls.
 */
#include "http/h1_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/fake_system_test_util.h"
#include "http/exchange_test_util.h"

namespace pr::http {
namespace {

using std::chrono::seconds;

using Exchange = RecordedExchange;

// How an HTTP/1.1 server's answer (in pieces, one per wait of the client) ends the exchange,
// and whether the connection is kept.
TEST(H1ConnectionTest, ServerBehaviours) {
  // Promises four bytes, so "made" completes it, while "ma" leaves two owed: an error at once if
  // the peer closes, a wait to the deadline if it stays open.
  const std::string head = "HTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\n";
  struct {
    const char* name;
    std::vector<std::string> turns;
    bool close_after;
    ExchangeEnd::Kind kind;
    std::string error;
    // Can be true for a failed exchange: once the final head is in, a later failure still leaves
    // it seen, along with the body bytes delivered so far.
    bool head_seen;
    std::string body;
    // Not implied by kComplete: an answer read to the close, or one with "Connection: close",
    // completes yet ends the connection's use.
    bool reusable;
    std::chrono::seconds waited;
  } cases[] = {
      {"a whole answer in pieces",
       {"HTTP/1.1 201 Crea", "ted\r\nContent-Length: 4\r\n\r\nma", "de"},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       "made",
       true,
       seconds(0)},
      {"an interim answer first",
       {"HTTP/1.1 100 Continue\r\n\r\n" + head + "made"},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       "made",
       true,
       seconds(0)},
      {"a chunked answer",
       {"HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nmade\r\n0\r\n\r\n"},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       "made",
       true,
       seconds(0)},
      {"an answer to the connection's end",
       {"HTTP/1.1 201 Created\r\n\r\nmade"},
       true,
       ExchangeEnd::kComplete,
       "",
       true,
       "made",
       false,
       seconds(0)},
      {"the server asks to close",
       {"HTTP/1.1 201 Created\r\nConnection: close\r\nContent-Length: 4\r\n\r\nmade"},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       "made",
       false,
       seconds(0)},
      {"a body cut by the connection's end",
       {head + "ma"},
       true,
       ExchangeEnd::kFailed,
       "unexpected EOF",
       true,
       "ma",
       false,
       seconds(0)},
      {"the end before any answer",
       {},
       true,
       ExchangeEnd::kFailed,
       "EOF",
       false,
       "",
       false,
       seconds(0)},
      {"no answer by the deadline",
       {},
       false,
       ExchangeEnd::kFailed,
       "timeout exceeded while awaiting headers",
       false,
       "",
       false,
       seconds(10)},
      {"a body stalled until the deadline",
       {head + "ma"},
       false,
       ExchangeEnd::kFailed,
       "timeout exceeded while reading body",
       true,
       "ma",
       false,
       seconds(10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each row, so a ten-second wait or a spoiled connection can't affect the next.
    // Declared before the connection, which keeps a reference to it.
    FakeSystem clock;
    ScriptedPeer server(clock);
    for (const std::string& turn : c.turns) server.Then(turn);
    if (c.close_after) server.ThenClose();
    H1Connection h1(server.ClientEnd(), clock);
    Exchange e = SendPost(h1, clock, "{}", clock.MonotonicNow() + seconds(10));
    // Leaves the whole test, not just this row, as the fields below describe a finished exchange.
    ASSERT_FALSE(e.hung);
    EXPECT_EQ(e.end.kind, c.kind);
    // A successful exchange may carry no error; it is compared as "".
    EXPECT_EQ(e.end.error ? e.end.error->text() : "", c.error);
    EXPECT_EQ(e.end.head_seen, c.head_seen);
    EXPECT_EQ(e.body, c.body);
    EXPECT_EQ(e.waited, c.waited);
    EXPECT_EQ(h1.Reusable(), c.reusable);
    EXPECT_TRUE(
        server.pipe().from_client.starts_with("POST /apis HTTP/1.1\r\nHost: 127.0.0.1:6443\r\n"));
  }
}

TEST(H1ConnectionTest, AnythingOnAnIdleConnectionSpoilsIt) {
  FakeSystem clock;
  ScriptedPeer server(clock);
  // With a length of 0 the answer ends at its head, leaving the connection idle.
  server.Then("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
  H1Connection h1(server.ClientEnd(), clock);
  EXPECT_EQ(SendPost(h1, clock).end.kind, ExchangeEnd::kComplete);
  EXPECT_TRUE(h1.Reusable());
  // No request is outstanding, so if the connection were kept, these bytes would be taken for the
  // next request's answer.
  server.Send("HTTP/1.1 408 Request Timeout\r\n\r\n");
  EXPECT_FALSE(h1.Reusable());
}

TEST(H1ConnectionTest, AStalledWriteEndsAtTheDeadline) {
  FakeSystem clock;
  ScriptedPeer server(clock);
  server.pipe().write_stalls = true;
  H1Connection h1(server.ClientEnd(), clock);
  Exchange e = SendPost(h1, clock, "{}", clock.MonotonicNow() + seconds(10));
  EXPECT_EQ(e.end.kind, ExchangeEnd::kFailed);
  // The same text as for a server that never answers, since no head was seen in either case.
  EXPECT_EQ(e.end.error->text(), "timeout exceeded while awaiting headers");
  EXPECT_EQ(e.waited, seconds(10));
}

}  // namespace
}  // namespace pr::http
