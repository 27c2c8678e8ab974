/*
 * Turns a host and port into a connected TCP socket wrapped as a Conn, or into an error text
 * naming the step that failed. DialTcp resolves the host, collects the IPv4 and IPv6 results and
 * hands them one at a time to ConnectOne under a shared deadline. The first socket to connect gets
 * its keep-alive options and passes to a TcpConn, which closes it when destroyed. The socket stays
 * non-blocking throughout, so waiting happens in PollOne, during the connect and when a write
 * finds the send buffer full.
 */
#include "http/dial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/strings.h"
#include "base/system.h"

namespace pr::http {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Any family other than AF_INET6 is read as IPv4, so callers must pass one of these two; DialTcp
// filters its list for that reason.
std::string AddressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return JoinHostPort(text, ntohs(in6->sin6_port));
  }
  auto* in = reinterpret_cast<const sockaddr_in*>(addr);
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  return JoinHostPort(text, ntohs(in->sin_port));
}

class TcpConn : public Conn {
 public:
  TcpConn(int fd, std::string endpoints) : fd_(fd), endpoints_(std::move(endpoints)) {}
  ~TcpConn() override { ::close(fd_); }

  // Never waits. `n` must be above zero, because recv returns 0 for an empty buffer too and that
  // would be reported as the end of the stream.
  IoResult TryRead(char* buf, size_t n) override {
    for (;;) {
      ssize_t got = ::recv(fd_, buf, n, 0);
      if (got > 0) return IoResult::Done(static_cast<size_t>(got));
      if (got == 0) return IoResult::Eof();
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock();
      return IoResult::Failed("read tcp " + endpoints_ + ": read: " + SystemErrorText(errno));
    }
  }

  // Sends all of `data` or fails; success carries 0, not a byte count. The deadline is consulted
  // when the send buffer is full, not before each send. After a timeout or failure part of the
  // data may already have gone out, and the result does not say how much.
  IoResult Write(std::string_view data, SteadyTime deadline) override {
    while (!data.empty()) {
      // MSG_NOSIGNAL makes a connection closed by the peer come back as EPIPE instead of raising
      // SIGPIPE, which by default ends the process.
      ssize_t put = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (put > 0) {
        data.remove_prefix(static_cast<size_t>(put));
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (PollOne(fd_, POLLOUT, deadline) == 0) return IoResult::Timeout();
        continue;
      }
      return IoResult::Failed("write tcp " + endpoints_ + ": write: " + SystemErrorText(errno));
    }
    return IoResult::Done(0);
  }

  // Reads go straight from the kernel into the caller's buffer, so this class holds no bytes back.
  bool Pending() const override { return false; }
  int fd() const override { return fd_; }
  const std::string& endpoints() const override { return endpoints_; }

 private:
  const int fd_;
  const std::string endpoints_;
};

// Call it after the connect: the kernel picks the local address and port then. "?" keeps the
// endpoint text usable when the lookup fails.
std::string LocalAddress(int fd) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) return "?";
  return AddressText(reinterpret_cast<sockaddr*>(&local));
}

// With 30 s the first probe goes out after 30 s of silence and unanswered ones repeat every 30 s.
// TCP_NODELAY lets small writes leave without waiting for earlier data to be acknowledged. Results
// are ignored, so a refused option does not fail the dial.
void SetKeepAlive(int fd, std::chrono::seconds every) {
  int on = 1;
  int secs = static_cast<int>(every.count());
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &secs, sizeof secs);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &secs, sizeof secs);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One attempt at one address: the connected socket, or the failure's text.
Result<int> ConnectOne(const addrinfo* ai, SteadyTime deadline, const std::string& address) {
  int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error("dial tcp " + address + ": socket: " + SystemErrorText(errno));
  int rc;
  do {
    rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
  } while (rc != 0 && errno == EINTR);
  int err = rc == 0 ? 0 : errno;
  if (err == EINPROGRESS) {
    if (PollOne(fd, POLLOUT, deadline) == 0) {
      ::close(fd);
      return Error("dial tcp " + address + ": i/o timeout");
    }
    // Writable means the attempt has ended, not that it succeeded; SO_ERROR replaces EINPROGRESS
    // with the outcome, 0 when connected or, say, ECONNREFUSED.
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  }
  if (err != 0) {
    ::close(fd);
    return Error("dial tcp " + address + ": connect: " + SystemErrorText(err));
  }
  // The caller now owns the descriptor; the failure paths above have closed theirs.
  return fd;
}

// "localhost" and names below it are the loopback addresses (RFC 6761), whatever the hosts
// file says, and are never looked up.
bool IsLocalhost(const std::string& host) {
  // "LOCALHOST." and "a.localhost" match, "mylocalhost" does not, because the suffix test includes
  // the dot.
  std::string lower = LowerAscii(host);
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  return lower == "localhost" || lower.ends_with(".localhost");
}

}  // namespace

std::string JoinHostPort(const std::string& host, int port) {
  // A colon marks an IPv6 literal, so `host` must come without brackets: "[::1]" would gain a
  // second pair.
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Result<std::unique_ptr<Conn>> DialTcp(const std::string& host, int port,
                                      const DialOptions& options) {
  std::string lookup = host;
  std::optional<std::string> second;
  if (IsLocalhost(host)) {
    lookup = "127.0.0.1";
    second = "::1";
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo could list the same address once per type and each would be
  // dialled again.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (second) hints.ai_flags |= AI_NUMERICHOST;
  int rc = ::getaddrinfo(lookup.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    std::string reason = "no such host";
    if (rc == EAI_SYSTEM) reason = SystemErrorText(errno);
    if (rc == EAI_MEMORY) reason = "out of memory";
    return Error("dial tcp: lookup " + host + ": " + reason);
  }
  addrinfo* loopback6 = nullptr;
  if (second && ::getaddrinfo(second->c_str(), service.c_str(), &hints, &loopback6) != 0) {
    loopback6 = nullptr;
  }
  std::vector<const addrinfo*> addresses;
  for (const addrinfo* list : {found, loopback6}) {
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) addresses.push_back(ai);
    }
  }
  // The clock starts after the lookup, so the timeout covers connecting and not name resolution.
  SteadyTime deadline = Clock::now() + options.timeout;
  Result<std::unique_ptr<Conn>> result = Error("dial tcp: lookup " + host + ": no such host");
  for (size_t i = 0; i < addresses.size(); ++i) {
    SteadyTime now = Clock::now();
    if (now >= deadline) break;
    // With 30 s and three addresses the first gets 10 s; if it is refused at once, the second gets
    // about 15 s. With 3 s, the 1 s share is raised to 2 s, the second address gets the remaining
    // 1 s, and the third is not tried if both use up their time.
    auto share = (deadline - now) / static_cast<long>(addresses.size() - i);
    SteadyTime until =
        i + 1 == addresses.size()
            ? deadline
            : std::min(deadline, now + std::max<Clock::duration>(share, std::chrono::seconds(2)));
    std::string address = AddressText(addresses[i]->ai_addr);
    Result<int> fd = ConnectOne(addresses[i], until, address);
    if (!fd.ok()) {
      result = fd.error();  // the last address's failure is the one reported
      continue;
    }
    SetKeepAlive(*fd, options.keep_alive);
    result = std::unique_ptr<Conn>(new TcpConn(*fd, LocalAddress(*fd) + "->" + address));
    break;
  }
  ::freeaddrinfo(found);
  // The lists are freed only after the loop, since `addresses` points into both.
  if (loopback6 != nullptr) ::freeaddrinfo(loopback6);
  return result;
}

}  // namespace pr::http
