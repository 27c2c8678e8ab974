/*
 * Drives a real H2Connection against a scripted server in memory and checks how each exchange
 * ends, what body arrived, how much fake time passed and which frames the client wrote. A test
 * queues the server's turns, starts the connection, sends a POST and then reads the client's bytes
 * back as frames. One turn runs whenever the client waits with nothing to read, and the clock
 * moves only when a turn leaves it still without input. Elapsed times are therefore exact: zero
 * means that no timer or deadline had to expire. Bytes given with Send() instead of Then() are
 * there before the first wait.
 */
#include "http/h2_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/fake_system_test_util.h"
#include "http/exchange_test_util.h"
#include "http/h2_peer_test_util.h"

namespace pr::http {
namespace {

using namespace h2test;
using std::chrono::seconds;

using Exchange = RecordedExchange;

// Both the fixture and the tests that build their own server per case come through here. The
// default H2Health has no read_idle, so no PING is sent unless a test asks for it.
std::unique_ptr<H2Connection> Connect(ScriptedH2Server& server, FakeSystem& clock,
                                      H2Health health = {}) {
  Result<std::unique_ptr<H2Connection>> made =
      H2Connection::Start(server.ClientEnd(), health, clock);
  // EXPECT_TRUE records a failure but runs on, so ok() is asked again before the result is
  // dereferenced; a failed Start gives null.
  EXPECT_TRUE(made.ok());
  return made.ok() ? std::move(*made) : nullptr;
}

class H2ConnectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<H2Connection> Connect(H2Health health = {}) {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return http::Connect(server, clock, health);
  }
  // With the default deadline of SteadyTime::max() the exchange has no time limit of its own, so
  // only the server's input or the health timers can end it.
  Exchange Send(H2Connection& h2, std::string body = "{}",
                SteadyTime deadline = SteadyTime::max()) {
    return SendPost(h2, clock, std::move(body), deadline);
  }

  // Declared before the server, which keeps a reference to it, so it is built first and destroyed
  // last. A connection made in a test body is a local and goes before both, as the peer must
  // outlive the client's end.
  FakeSystem clock;
  ScriptedH2Server server{clock};
};

std::string Many(int n, const std::string& bytes) {
  std::string out;
  for (int i = 0; i < n; ++i) out += bytes;
  return out;
}

// Each way a server can misbehave (or end an exchange properly), and how the exchange ends.
// The server gets one turn per wait of the client; after the last it closes or stays silent.
TEST(H2ConnectionTableTest, ServerBehaviours) {
  // Without END_STREAM the answer stays open after this head, so a case using it goes on with
  // DATA, a reset or the connection's end.
  const std::string head = Headers(1, {{":status", "201"}}, false);
  struct Case {
    const char* name;
    // Frames joined in one string arrive together in one turn; a second string is sent only if the
    // client waits again. The cases are filled in by position, so the order of these fields
    // matters.
    std::vector<std::string> turns;
    bool close_after = false;
    ExchangeEnd::Kind kind;
    std::string error;  // "" none
    // Tells a failure before the answer from one during it: the connection's end gives "EOF" when
    // this is false and "unexpected EOF" when it is true.
    bool head_seen = false;
    // True only for a reset after the head. A reset before the head, or a lost connection, leaves
    // it false.
    bool stream_error = false;
    // What was delivered before the end, also on failure: "par" is still expected when a reset
    // cuts the body.
    std::string body;
    // The last frame of this type the client sent carries this error code.
    std::optional<std::pair<uint8_t, uint32_t>> client_sent;
  } cases[] = {
      // Connection errors: the client sends GOAWAY and the exchange fails at once.
      {"bad header compression",
       {Settings() + Frame(kHeaders, kEndHeaders, 1, "\xff\xff\xff\xff")},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: COMPRESSION_ERROR (err 9)",
       false,
       false,
       "",
       {{kGoAway, kCompressionError}}},
      {"DATA on a stream never opened",
       {Settings() + Data(3, "x", false)},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: PROTOCOL_ERROR (err 1): DATA: stream in idle",
       false,
       false,
       "",
       {{kGoAway, kProtocolError}}},
      {"a frame over the advertised size",
       {Settings() + head + Data(1, std::string((128 << 10) + 1, 'x'), false)},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: FRAME_SIZE_ERROR (err 6): too large frame size",
       true,
       false,
       "",
       {{kGoAway, kFrameSizeError}}},
      {"a SETTINGS value out of range",
       {Settings({{kMaxFrameSize, 100}})},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: PROTOCOL_ERROR (err 1): SETTINGS: invalid SETTINGS_MAX_FRAME_SIZE",
       false,
       false,
       "",
       {{kGoAway, kProtocolError}}},
      {"a window beyond 2^31-1",
       {Settings() + WindowUpdate(0, 0x7fffffff)},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: FLOW_CONTROL_ERROR (err 3)",
       false,
       false,
       "",
       {{kGoAway, kFlowControlError}}},
      {"a CONTINUATION without its HEADERS",
       {Settings() + Frame(kContinuation, kEndHeaders, 1, HeaderBlock({{":status", "200"}}))},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: PROTOCOL_ERROR (err 1): CONTINUATION: unexpected",
       false,
       false,
       "",
       {{kGoAway, kProtocolError}}},
      {"a connection error, then the server keeps sending",
       {Settings() + Data(3, "x", false), Many(500, Ping("12345678", false))},
       false,
       ExchangeEnd::kFailed,
       "http2: connection error: PROTOCOL_ERROR (err 1): DATA: stream in idle",
       false,
       false,
       "",
       {{kGoAway, kProtocolError}}},

      // Answers that end the exchange well.
      {"a whole answer",
       {Settings() + Answer(1, 201, "made")},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       false,
       "made",
       {}},
      {"a GOAWAY without error that still serves the stream",
       {Settings() + GoAway(1, kNoError) + Answer(1, 201, "made")},
       false,
       ExchangeEnd::kComplete,
       "",
       true,
       false,
       "made",
       {}},
      // Stream errors.
      {"RST_STREAM before the head",
       {Settings() + RstStream(1, kInternalError)},
       false,
       ExchangeEnd::kFailed,
       "HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)",
       false,
       false,
       "",
       {}},
      {"REFUSED_STREAM",
       {Settings() + RstStream(1, kRefusedStream)},
       false,
       ExchangeEnd::kRefused,
       "HTTP/2 stream 1 was not closed cleanly: REFUSED_STREAM (err 7)",
       false,
       false,
       "",
       {}},
      {"a GOAWAY below the stream",
       {Settings() + GoAway(0, kNoError)},
       false,
       ExchangeEnd::kRefused,
       "HTTP/2 stream 1 was not closed cleanly: REFUSED_STREAM (err 7)",
       false,
       false,
       "",
       {}},
      {"a GOAWAY with an error below the stream",
       {Settings() + GoAway(0, kProtocolError, "bye")},
       false,
       ExchangeEnd::kRefused,
       "HTTP/2 stream 1 was not closed cleanly: REFUSED_STREAM (err 7)",
       false,
       false,
       "",
       {}},
      {"a GOAWAY with an error over the stream, then the end",
       {Settings() + GoAway(1, kInternalError)},
       true,
       ExchangeEnd::kFailed,
       "EOF",
       false,
       false,
       "",
       {}},
      {"a body cut by RST_STREAM NO_ERROR",
       {Settings() + head + Data(1, "par", false) + RstStream(1, kNoError)},
       false,
       ExchangeEnd::kFailed,
       "HTTP/2 stream 1 was not closed cleanly: NO_ERROR (err 0)",
       true,
       true,
       "par",
       {}},
      {"a body cut by RST_STREAM CANCEL",
       {Settings() + head + Data(1, "par", false) + RstStream(1, kCancel)},
       false,
       ExchangeEnd::kFailed,
       "HTTP/2 stream 1 was not closed cleanly: CANCEL (err 8)",
       true,
       true,
       "par",
       {}},
      {"a body cut by the connection's end",
       {Settings() + head + Data(1, "par", false)},
       true,
       ExchangeEnd::kFailed,
       "unexpected EOF",
       true,
       false,
       "par",
       {}},
      {"the end before any answer",
       {Settings()},
       true,
       ExchangeEnd::kFailed,
       "EOF",
       false,
       false,
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new clock and server for each case, so the request is on stream 1 every time and no turns
    // are left over from the case before.
    FakeSystem clock;
    ScriptedH2Server server(clock);
    for (const std::string& turn : c.turns) server.Then(turn);
    if (c.close_after) server.ThenClose();
    std::unique_ptr<H2Connection> h2 = http::Connect(server, clock);
    Exchange e = SendPost(*h2, clock);
    EXPECT_FALSE(e.hung);
    // Goes on to the next case; an ASSERT here would leave the whole table.
    if (e.hung) continue;
    // No case may depend on a timer: each fault or answer has to end the exchange as soon as it is
    // read.
    EXPECT_EQ(e.waited, seconds(0));
    EXPECT_EQ(e.end.kind, c.kind);
    // An absent error is compared as "", which is how the table writes a clean end.
    EXPECT_EQ(e.end.error ? e.end.error->text() : "", c.error);
    EXPECT_EQ(e.end.head_seen, c.head_seen);
    EXPECT_EQ(e.end.stream_error, c.stream_error);
    EXPECT_EQ(e.body, c.body);
    if (c.client_sent) {
      std::vector<H2Frame> sent = server.ClientFrames(c.client_sent->first);
      // Guards back() below, which needs at least one frame.
      ASSERT_FALSE(sent.empty());
      // ErrorCode() skips the four bytes of last stream id in a GOAWAY and reads the code from the
      // start of a RST_STREAM.
      EXPECT_EQ(sent.back().ErrorCode(), c.client_sent->second);
    }
    if (c.client_sent && c.client_sent->first == kGoAway) {
      EXPECT_FALSE(h2->Reusable());
    }
  }
}

// RFC 9113 8.1: a server may answer in full before the request's body is all there. The
// server's SETTINGS leave no window, and came before the request (Reusable() reads them).
TEST_F(H2ConnectionTest, AnEarlyAnswerStopsTheBody) {
  struct {
    const char* name;
    std::string answer;
    std::string body;
  } cases[] = {
      {"an answer with a body", Answer(1, 201, "made"), "made"},
      {"a head that ends the stream", Headers(1, {{":status", "204"}}, true), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem clock;
    ScriptedH2Server server(clock);
    // Sent at once, not as a turn, because Reusable() reads without waiting and would not trigger
    // a turn. The zero window is thus in force before the request starts.
    server.Send(Settings({{kInitialWindowSize, 0}}));
    server.Then(c.answer);
    std::unique_ptr<H2Connection> h2 = http::Connect(server, clock);
    ASSERT_TRUE(h2->Reusable());
    // None of the 100 bytes fits a window of 0, so the body is still unsent when the answer
    // arrives.
    Exchange e = SendPost(*h2, clock, std::string(100, 'b'));
    EXPECT_FALSE(e.hung);
    if (e.hung) continue;
    EXPECT_EQ(e.end.kind, ExchangeEnd::kComplete);
    EXPECT_EQ(e.body, c.body);
    EXPECT_EQ(e.waited, seconds(0));
    EXPECT_TRUE(server.ClientFrames(kData).empty());
    std::vector<H2Frame> reset = server.ClientFrames(kRstStream);
    // Exactly one reset, and the size is asserted before reset[0] is read.
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].stream, 1u);
    EXPECT_EQ(reset[0].ErrorCode(), kNoError);
    // Nothing was left half done: the next request goes out on the same connection.
    server.Then(Settings({{kInitialWindowSize, 1000}})).Then(Answer(3, 201, "again"));
    // The turns just queued have not run yet, as this call does not wait. The next request starts
    // with window 0, the first turn raises it to 1000 so that the 10 bytes can go, and the second
    // answers on stream 3, the client's next odd id.
    ASSERT_TRUE(h2->Reusable());
    Exchange next = SendPost(*h2, clock, std::string(10, 'b'));
    EXPECT_EQ(next.end.kind, ExchangeEnd::kComplete);
    EXPECT_EQ(next.body, "again");
  }
}

TEST_F(H2ConnectionTest, NoFreeStreamMeansNoReuse) {
  // The first request went out before the server's SETTINGS came; they leave no stream free.
  server.Then(Settings({{kMaxConcurrentStreams, 0}}) + Answer(1, 201, "made"));
  auto h2 = Connect();
  EXPECT_EQ(Send(*h2).end.kind, ExchangeEnd::kComplete);
  EXPECT_FALSE(h2->Reusable());
  // A request sent anyway is not queued for ever: it was not processed, so it may go elsewhere.
  Exchange e = Send(*h2);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kRefused);
  EXPECT_EQ(e.end.error->text(), "http2: no free stream on the connection (the server allows 0)");
  // Only the first request's HEADERS reached the wire, which is what makes kRefused true for the
  // second.
  EXPECT_TRUE(server.ClientFrames(kHeaders).size() == 1);
}

TEST_F(H2ConnectionTest, SettingsAckedWhenTheEndComesInTheSameRead) {
  // A function as one turn puts the frames and the close into the same wait. The client reads the
  // bytes first and sees EOF only once they are used up.
  server.Then([](ScriptedPeer& s) {
    s.Send(Settings({{kMaxConcurrentStreams, 100}}) + Answer(1, 201, "made") + GoAway(1, kNoError));
    s.Close();
  });
  auto h2 = Connect();
  EXPECT_EQ(Send(*h2).end.kind, ExchangeEnd::kComplete);
  EXPECT_FALSE(h2->Reusable());
  // Filtering on kAck leaves out the client's own SETTINGS frame.
  EXPECT_EQ(server.ClientFrames(kSettings, kAck).size(), 1u);
}

TEST_F(H2ConnectionTest, UnansweredPingLosesTheConnection) {
  server.Then(Settings() + Headers(1, {{":status", "201"}}, false));
  auto h2 = Connect({.read_idle = seconds(30), .ping_timeout = seconds(15)});
  Exchange e = Send(*h2);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kFailed);
  EXPECT_EQ(e.end.error->text(), "http2: client connection lost");
  EXPECT_TRUE(e.end.head_seen);
  // The clock jumps 30 s to the idle limit, the PING goes out, and 15 s later its time is up: 30 +
  // 15 = 45.
  EXPECT_EQ(e.waited, seconds(45));
  EXPECT_EQ(server.ClientFrames(kPing).size(), 1u);
}

TEST_F(H2ConnectionTest, AnsweredPingsKeepASlowAnswerAlive) {
  auto ack_pings = [this](ScriptedPeer& s) {
    std::vector<H2Frame> pings = server.ClientFrames(kPing);
    // Replies only to a PING that is not itself an acknowledgement, and echoes its payload, since
    // an acknowledgement must carry the same eight bytes.
    if (!pings.empty() && !(pings.back().flags & kAck)) s.Send(Ping(pings.back().payload, true));
  };
  // Each silent turn lets one wait run its full 30 s, which brings a PING; the next turn
  // acknowledges it with no time passing.
  server.Then(Settings()).ThenSilence().Then(ack_pings).ThenSilence().Then(ack_pings);
  server.Then(Answer(1, 201, "slow"));
  auto h2 = Connect({.read_idle = seconds(30), .ping_timeout = seconds(15)});
  Exchange e = Send(*h2);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kComplete);
  EXPECT_EQ(e.body, "slow");
  EXPECT_EQ(server.ClientFrames(kPing).size(), 2u);
  // Two idle periods of 30 s. The 15 s ping time never runs out.
  EXPECT_EQ(e.waited, seconds(60));
}

TEST_F(H2ConnectionTest, InputAfterAConnectionErrorIsNoSignOfLife) {
  // A session that ended discards what still comes; the health check must not take it as life.
  server.Then(Settings() + Frame(kContinuation, kEndHeaders, 1, ""));
  for (int i = 0; i < 100; ++i) server.Then(Ping("12345678", false));
  auto h2 = Connect({.read_idle = seconds(30), .ping_timeout = seconds(15)});
  Exchange e = Send(*h2);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kFailed);
  // Had the exchange gone on, the 100 turns would run out and the silence after them would move
  // the clock.
  EXPECT_EQ(e.waited, seconds(0));
}

TEST_F(H2ConnectionTest, AStalledWindowEndsAtTheDeadline) {
  server.Send(Settings({{kInitialWindowSize, 0}}));
  auto h2 = Connect();
  ASSERT_TRUE(h2->Reusable());
  // The deadline is a point on the fake clock, not a duration. HEADERS are not flow-controlled and
  // can go out, but the two body bytes cannot.
  Exchange e = Send(*h2, "{}", clock.MonotonicNow() + seconds(10));
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kFailed);
  EXPECT_EQ(e.end.error->text(), "timeout exceeded while awaiting headers");
  EXPECT_EQ(e.waited, seconds(10));
  EXPECT_TRUE(server.ClientFrames(kData).empty());
}

TEST_F(H2ConnectionTest, AStalledWriteLosesTheConnectionWithPingsOn) {
  // Each write now waits to its own deadline and times out, so not even the PING can leave. A
  // write without a deadline would throw WaitsForever.
  server.pipe().write_stalls = true;
  auto h2 = Connect({.read_idle = seconds(30), .ping_timeout = seconds(15)});
  Exchange e = Send(*h2);
  ASSERT_FALSE(e.hung);
  EXPECT_EQ(e.end.kind, ExchangeEnd::kFailed);
  EXPECT_EQ(e.end.error->text(), "http2: client connection lost");
  // The same 30 + 15 s as for an unanswered PING, though here it is the write that is stuck.
  EXPECT_EQ(e.waited, seconds(45));
}

}  // namespace
}  // namespace pr::http
