// An in-memory connection pair for tests: the client's end is a Conn, the far end is the test
// or a ScriptedPeer (h2_peer_test_util.h adds HTTP/2 frames to it). Time is a FakeSystem's clock:
// when the client waits with nothing to read, the far end gets its turn first (on_wait); when that
// gives nothing either, the wait lasts to its deadline, which the fake clock jumps to. So a
// connection code's timers run in no time, and a wait without a deadline that nothing will
// ever end throws WaitsForever instead of hanging the test.
#ifndef PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_
#define PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/fake_system_test_util.h"
#include "http/conn.h"

namespace pr::http {

// Thrown by a wait that could only end by a deadline when there is none.
struct WaitsForever : std::runtime_error {
  WaitsForever() : std::runtime_error("the client waits for input that never comes") {}
};

// The shared state of both ends.
struct MemoryPipe {
  std::string to_client;      // bytes the client has not read yet
  std::string from_client;    // everything the client wrote
  bool closed = false;        // the far end closed: the client reads EOF once to_client is read
  bool write_stalls = false;  // the far end reads nothing: writes wait to their deadline
  std::function<void()> on_wait;  // the far end's turn, before the client waits in vain

  bool Readable() const { return !to_client.empty() || closed; }
};

class MemoryConn : public Conn {
 public:
  MemoryConn(std::shared_ptr<MemoryPipe> pipe, FakeSystem& clock)
      : pipe_(std::move(pipe)), clock_(clock) {}

  IoResult TryRead(char* buf, size_t n) override {
    MemoryPipe& p = *pipe_;
    if (!p.to_client.empty()) {
      size_t got = std::min(n, p.to_client.size());
      p.to_client.copy(buf, got);
      p.to_client.erase(0, got);
      return IoResult::Done(got);
    }
    if (p.closed) return IoResult::Eof();
    return IoResult::WouldBlock();
  }

  IoResult Write(std::string_view data, SteadyTime deadline) override {
    if (pipe_->write_stalls) {
      PassUntil(deadline);
      return IoResult::Timeout();
    }
    pipe_->from_client.append(data);
    return IoResult::Done(0);
  }

  bool Pending() const override { return false; }
  int fd() const override { return -1; }
  const std::string& endpoints() const override { return endpoints_; }

  bool WaitReadable(SteadyTime deadline) const override {
    MemoryPipe& p = *pipe_;
    if (p.Readable()) return true;
    if (deadline <= clock_.MonotonicNow()) return false;
    if (p.on_wait) p.on_wait();
    if (p.Readable()) return true;
    PassUntil(deadline);
    return false;
  }

 private:
  void PassUntil(SteadyTime deadline) const {
    if (deadline == SteadyTime::max()) throw WaitsForever();
    SteadyTime now = clock_.MonotonicNow();
    if (deadline > now) clock_.Advance(deadline - now);
  }

  std::shared_ptr<MemoryPipe> pipe_;
  FakeSystem& clock_;
  const std::string endpoints_ = "127.0.0.1:40000->127.0.0.1:6443";
};

// The far end as a script: each time the client waits with nothing to read, the next turn runs
// (sends bytes, closes, or lets time pass). Once the script is used up, it stays silent.
class ScriptedPeer {
 public:
  using Turn = std::function<void(ScriptedPeer&)>;

  explicit ScriptedPeer(FakeSystem& clock) : pipe_(std::make_shared<MemoryPipe>()), clock_(clock) {
    pipe_->on_wait = [this] { TakeTurn(); };
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // The client's end; the peer must outlive it.
  std::unique_ptr<Conn> ClientEnd() { return std::make_unique<MemoryConn>(pipe_, clock_); }

  ScriptedPeer& Then(std::string bytes) {
    return Then([bytes = std::move(bytes)](ScriptedPeer& p) { p.Send(bytes); });
  }
  ScriptedPeer& Then(Turn turn) {
    turns_.push_back(std::move(turn));
    return *this;
  }
  ScriptedPeer& ThenSilence() {
    return Then([](ScriptedPeer&) {});
  }
  ScriptedPeer& ThenClose() {
    return Then([](ScriptedPeer& p) { p.Close(); });
  }

  void Send(std::string_view bytes) { pipe_->to_client.append(bytes); }
  void Close() { pipe_->closed = true; }
  MemoryPipe& pipe() { return *pipe_; }
  const MemoryPipe& pipe() const { return *pipe_; }

 private:
  void TakeTurn() {
    if (turns_.empty()) return;
    Turn turn = std::move(turns_.front());
    turns_.pop_front();
    turn(*this);
  }

  std::shared_ptr<MemoryPipe> pipe_;
  FakeSystem& clock_;
  std::deque<Turn> turns_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_
