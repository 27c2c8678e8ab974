// An in-memory connection pair for tests: the client's end is a Conn, the far end is the test
// (or a scripted peer on top of it, h2_peer_test_util.h). Time is a FakeSystem's clock: when
// the client waits with nothing to read, the far end gets its turn first (on_wait); when that
// gives nothing either, the wait lasts to its deadline, which the fake clock jumps to. So a
// connection code's timers run in no time, and a wait without a deadline that nothing will
// ever end throws WaitsForever instead of hanging the test.
#ifndef PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_
#define PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_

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
  std::string read_error;     // when set, the client's reads fail with it once to_client is read
  bool write_stalls = false;  // the far end reads nothing: writes wait to their deadline
  std::function<void()> on_wait;  // the far end's turn, before the client waits in vain
  int waits = 0;                  // waits that found nothing to read at first

  bool Readable() const { return !to_client.empty() || closed || !read_error.empty(); }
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
    if (!p.read_error.empty()) return IoResult::Failed(p.read_error);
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
    ++p.waits;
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

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_MEMORY_CONN_TEST_UTIL_H_
