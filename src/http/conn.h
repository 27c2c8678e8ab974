// A byte connection as the HTTP client uses it: a TCP socket, TLS over one, or TLS inside a
// TLS tunnel (an https proxy). Reading never blocks; waiting is done on the socket under it,
// so one poll loop on the caller's thread drives the whole exchange, timers included. Tests put
// an in-memory connection in its place (memory_conn_test_util.h), whose waits pass a fake
// clock's time instead.
#ifndef PUBLISH_ROUTE_HTTP_CONN_H_
#define PUBLISH_ROUTE_HTTP_CONN_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace pr::http {

using SteadyTime = std::chrono::steady_clock::time_point;

// The outcome of one read or write. `error` is the text the caller sees, in the words of the
// layer that failed ("read tcp 127.0.0.1:5->127.0.0.1:6: read: connection reset by peer").
struct IoResult {
  enum Kind { kDone, kEof, kWouldBlock, kTimeout, kError };
  Kind kind = kDone;
  size_t size = 0;  // bytes read (kDone)
  std::string error;

  static IoResult Done(size_t n) { return {kDone, n, {}}; }
  static IoResult Eof() { return {kEof, 0, {}}; }
  static IoResult WouldBlock() { return {kWouldBlock, 0, {}}; }
  static IoResult Timeout() { return {kTimeout, 0, {}}; }
  static IoResult Failed(std::string text) { return {kError, 0, std::move(text)}; }
};

class Conn {
 public:
  virtual ~Conn() = default;
  // Reads what is there, at most `n` bytes, without waiting: kDone with a size above 0, kEof,
  // kWouldBlock or kError.
  virtual IoResult TryRead(char* buf, size_t n) = 0;
  // Writes all of `data`, waiting for the socket as long as `deadline` allows: kDone, kTimeout
  // or kError.
  virtual IoResult Write(std::string_view data, SteadyTime deadline) = 0;
  // Whether bytes are already buffered above the socket (a TryRead would give them now).
  virtual bool Pending() const = 0;
  // Waits until a TryRead would give something (bytes, the end or an error) or `deadline`
  // passes: false on timeout. This one waits for Pending() or the socket (PollOne).
  virtual bool WaitReadable(SteadyTime deadline) const;
  // The socket at the bottom, for poll().
  virtual int fd() const = 0;
  // "127.0.0.1:40000->127.0.0.1:6443", the socket's two ends, for error texts.
  virtual const std::string& endpoints() const = 0;
};

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or `deadline` passes: 0 on
// timeout. Interrupted waits go on.
int PollOne(int fd, short events, SteadyTime deadline);

// TryRead, waiting up to `deadline` while there is nothing yet: kDone, kEof, kTimeout, kError.
IoResult ReadSome(Conn& conn, char* buf, size_t n, SteadyTime deadline);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_CONN_H_
