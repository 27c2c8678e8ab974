#include "http/conn.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace pr::http {

int PollOne(int fd, short events, SteadyTime deadline) {
  using std::chrono::milliseconds;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    pollfd p{fd, events, 0};
    // One millisecond more than what is left, so poll never wakes just before the deadline.
    int rc = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 1 << 30)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0 && std::chrono::steady_clock::now() < deadline) continue;
    return rc < 0 ? 1 : rc;  // a failing poll lets the next read or write report the error
  }
}

bool Conn::WaitReadable(SteadyTime deadline) const {
  return Pending() || PollOne(fd(), POLLIN, deadline) != 0;
}

IoResult ReadSome(Conn& conn, char* buf, size_t n, SteadyTime deadline) {
  for (;;) {
    IoResult r = conn.TryRead(buf, n);
    if (r.kind != IoResult::kWouldBlock) return r;
    if (!conn.WaitReadable(deadline)) return IoResult::Timeout();
  }
}

}  // namespace pr::http
