/*
 * Runs DialTcp against real loopback sockets and compares the end points and the exact failure
 * texts with what a caller would read. Listener supplies a port chosen by the kernel and never
 * accepts, so a dial succeeds as soon as the kernel completes the handshake. Closing the listener,
 * filling its queue, spending the time limit beforehand or lowering the descriptor limit each
 * provokes one kind of failure.
 */
#include "http/dial.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pr::http {
namespace {

// A loopback port with a listener (`backlog`), or, after Close(), with nothing behind it.
class Listener {
 public:
  explicit Listener(int backlog = 8) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, backlog);
    // The bind used port 0, so the number the kernel picked has to be read back before port() can
    // report it.
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  // Resetting fd_ makes a second call harmless: after an explicit Close(), the destructor doesn't
  // close a number that may since belong to another socket.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(DialTcpTest, ConnectsAndNamesBothEnds) {
  Listener l;
  Result<std::unique_ptr<Conn>> c = DialTcp("127.0.0.1", l.port(), {});
  ASSERT_TRUE(c.ok()) << c.error().text();
  std::string want = "->127.0.0.1:" + std::to_string(l.port());
  EXPECT_TRUE((*c)->endpoints().starts_with("127.0.0.1:")) << (*c)->endpoints();
  EXPECT_TRUE((*c)->endpoints().ends_with(want)) << (*c)->endpoints();
  char buf[4];
  // The listener sends nothing, so a read on the non-blocking socket has to return at once instead
  // of waiting.
  EXPECT_EQ((*c)->TryRead(buf, sizeof buf).kind, IoResult::kWouldBlock);
}

TEST(DialTcpTest, FailureTexts) {
  Listener closed;
  int port = closed.port();
  closed.Close();
  Result<std::unique_ptr<Conn>> refused = DialTcp("127.0.0.1", port, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(),
            "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");

  // Only the prefix is compared, because the reason differs between hosts with and without IPv6.
  Result<std::unique_ptr<Conn>> v6 = DialTcp("::1", port, {});
  ASSERT_FALSE(v6.ok());
  EXPECT_TRUE(v6.error().text().starts_with("dial tcp [::1]:" + std::to_string(port) + ": "))
      << v6.error().text();
}

// A time limit that is over before the dial starts: neither the resolver nor the address is
// asked, and the text names what was left to do.
TEST(DialTcpTest, TimeLimitAlreadyOver) {
  Listener l;
  std::string port = std::to_string(l.port());
  const struct {
    std::string host;
    std::string text;
  } cases[] = {
      {"127.0.0.1", "dial tcp 127.0.0.1:" + port + ": i/o timeout"},
      {"::1", "dial tcp [::1]:" + port + ": i/o timeout"},
      {"localhost", "dial tcp 127.0.0.1:" + port + ": i/o timeout"},
      {"api.example.test", "dial tcp: lookup api.example.test: i/o timeout"},
  };
  DialOptions over;
  over.timeout = std::chrono::milliseconds(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    Result<std::unique_ptr<Conn>> dialled = DialTcp(c.host, l.port(), over);
    ASSERT_FALSE(dialled.ok());
    EXPECT_EQ(dialled.error().text(), c.text);
  }
}

TEST(DialTcpTest, ConnectTimeLimit) {
  // A listener whose queue is full leaves new connections unanswered (the SYN is dropped).
  Listener full(0);
  std::vector<std::unique_ptr<Conn>> queued;
  Result<std::unique_ptr<Conn>> last = Error("");
  DialOptions quick;
  quick.timeout = std::chrono::milliseconds(300);
  // The first dials may still fit in the queue, and how many do is up to the kernel; the loop
  // stops at the first one that fails.
  for (int i = 0; i < 8; ++i) {
    last = DialTcp("127.0.0.1", full.port(), quick);
    if (!last.ok()) break;
    queued.push_back(std::move(*last));
  }
  ASSERT_FALSE(last.ok());
  EXPECT_EQ(last.error().text(),
            "dial tcp 127.0.0.1:" + std::to_string(full.port()) + ": i/o timeout");
}

TEST(DialTcpTest, SystemErrorsKeepTheirText) {
  Listener l;
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  // dup returns the lowest free number. If that is 5, a limit of 5 allows only 0 to 4, all taken,
  // so the next socket call fails.
  int probe = ::dup(0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // no descriptor left for the socket
  ::setrlimit(RLIMIT_NOFILE, &tight);
  Result<std::unique_ptr<Conn>> c = DialTcp("127.0.0.1", l.port(), {});
  ::setrlimit(RLIMIT_NOFILE, &saved);
  // Checked only after the old limit is back, since a failing ASSERT returns at once and would
  // leave later tests without descriptors.
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().text(),
            "dial tcp 127.0.0.1:" + std::to_string(l.port()) + ": socket: too many open files");
}

TEST(JoinHostPortTest, BracketsIpv6) {
  EXPECT_EQ(JoinHostPort("10.0.0.1", 6443), "10.0.0.1:6443");
  EXPECT_EQ(JoinHostPort("::1", 80), "[::1]:80");
  EXPECT_EQ(JoinHostPort("api.test", 443), "api.test:443");
}

}  // namespace
}  // namespace pr::http
