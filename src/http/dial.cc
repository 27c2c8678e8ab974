#include "http/dial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/host_name.h"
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

struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// The addresses of a literal address, without any lookup.
AddrInfoList Numeric(const std::string& address, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return nullptr;
  return AddrInfoList(found);
}

// One name lookup, shared by the dialling thread and the helper thread that runs it; whichever
// lets go last frees it.
struct Lookup {
  std::string host, service;
  std::mutex mu;
  std::condition_variable finished;
  bool done = false;  // guarded by mu, like the results
  int rc = 0;
  int saved_errno = 0;
  AddrInfoList found;
};

// The reason of a failed getaddrinfo. Only an answer that the name does not exist (or has no
// address) is "no such host"; a resolver that could not get an answer says so in its own words.
std::string LookupFailure(int rc, int saved_errno) {
  switch (rc) {
    case EAI_NONAME:
    case EAI_NODATA:
      return "no such host";
    case EAI_SYSTEM:
      return SystemErrorText(saved_errno);
    case EAI_MEMORY:
      return "out of memory";
    default:
      return ::gai_strerror(rc);
  }
}

void* RunLookup(void* arg) {
  std::unique_ptr<std::shared_ptr<Lookup>> handed(static_cast<std::shared_ptr<Lookup>*>(arg));
  std::shared_ptr<Lookup> lookup = std::move(*handed);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &found);
  int saved_errno = errno;
  std::lock_guard lock(lookup->mu);
  lookup->found.reset(found);
  lookup->rc = rc;
  lookup->saved_errno = saved_errno;
  lookup->done = true;
  lookup->finished.notify_all();
  return nullptr;
}

// Looks `host` up on a helper thread and waits for the answer until `deadline`. The resolver
// may take resolv.conf's timeout times its attempts (a minute and more) and cannot be stopped:
// a lookup still running at the deadline is left to finish on its own.
Result<AddrInfoList> LookUp(const std::string& host, const std::string& service,
                            SteadyTime deadline) {
  const std::string failed = "dial tcp: lookup " + host + ": ";
  if (Clock::now() >= deadline) return Error(failed + "i/o timeout");
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->service = service;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* handed = new std::shared_ptr<Lookup>(lookup);  // the thread's own reference
  pthread_t thread;
  int rc = ::pthread_create(&thread, &attr, RunLookup, handed);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete handed;
    return Error(failed + SystemErrorText(rc));
  }
  std::unique_lock lock(lookup->mu);
  if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; })) {
    return Error(failed + "i/o timeout");
  }
  if (lookup->rc != 0) return Error(failed + LookupFailure(lookup->rc, lookup->saved_errno));
  return std::move(lookup->found);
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
  SteadyTime deadline = Clock::now() + options.timeout;
  std::string service = std::to_string(port);
  std::vector<AddrInfoList> lists;
  if (IsLocalhost(host)) {
    lists.push_back(Numeric("127.0.0.1", service));
    lists.push_back(Numeric("::1", service));
  } else if (pr::IsIpAddress(host)) {
    lists.push_back(Numeric(host, service));
  } else {
    Result<AddrInfoList> found = LookUp(host, service, deadline);
    if (!found.ok()) return found.error();
    lists.push_back(std::move(*found));
  }
  std::vector<const addrinfo*> addresses;
  for (const AddrInfoList& list : lists) {
    for (const addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) addresses.push_back(ai);
    }
  }
  if (addresses.empty()) return Error("dial tcp: lookup " + host + ": no such host");
  Result<std::unique_ptr<Conn>> result = Error("");
  for (size_t i = 0; i < addresses.size(); ++i) {
    std::string address = AddressText(addresses[i]->ai_addr);
    SteadyTime now = Clock::now();
    if (now >= deadline) {
      // The last attempt's failure is the one reported; without any, the time limit is.
      if (i == 0) result = Error("dial tcp " + address + ": i/o timeout");
      break;
    }
    auto share = (deadline - now) / static_cast<long>(addresses.size() - i);
    SteadyTime until =
        i + 1 == addresses.size()
            ? deadline
            : std::min(deadline, now + std::max<Clock::duration>(share, std::chrono::seconds(2)));
    Result<int> fd = ConnectOne(addresses[i], until, address);
    if (!fd.ok()) {
      result = fd.error();
      continue;
    }
    SetKeepAlive(*fd, options.keep_alive);
    result = std::unique_ptr<Conn>(new TcpConn(*fd, LocalAddress(*fd) + "->" + address));
    break;
  }
  return result;
}

}  // namespace pr::http
