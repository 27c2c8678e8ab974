// Dialing: a TCP connection to a host name or a literal address, and the connection over it.
//
// The name is resolved with getaddrinfo (a literal address without any lookup; "localhost"
// and names below it are 127.0.0.1 and ::1, in that order, without any lookup) within the time
// limit, and every address is tried in the resolver's order until one connects; each gets an
// equal share of what remains of the time limit, at least 2 s (the last one all of it). The
// socket has TCP keep-alive probes after `keep_alive` idle time, at that interval.
//
// Failures, in the words of the network layer (ADDR the last address tried):
//   "dial tcp: lookup HOST: no such host"          (the answer: no such name, or no address)
//   "dial tcp: lookup HOST: i/o timeout"           (no answer within the time limit)
//   "dial tcp: lookup HOST: REASON"                (the resolver's reason: "Temporary failure
//                                                   in name resolution", a system error, ...)
//   "dial tcp ADDR: connect: connection refused"   (the system's text of the connect error)
//   "dial tcp ADDR: i/o timeout"                   (the time limit ran out)
//   "dial tcp ADDR: socket: too many open files"   (the system's text of the socket error)
// Addresses read "127.0.0.1:6443" and "[::1]:6443".
#ifndef PUBLISH_ROUTE_HTTP_DIAL_H_
#define PUBLISH_ROUTE_HTTP_DIAL_H_

#include <chrono>
#include <memory>
#include <string>

#include "base/error.h"
#include "http/conn.h"

namespace pr::http {

struct DialOptions {
  std::chrono::milliseconds timeout{30000};
  std::chrono::seconds keep_alive{30};
};

// A connected TCP socket (non-blocking, close-on-exec), closed with the object. `host` is a
// name or a literal address without brackets.
Result<std::unique_ptr<Conn>> DialTcp(const std::string& host, int port,
                                      const DialOptions& options);

// "HOST:PORT", with brackets around an IPv6 address.
std::string JoinHostPort(const std::string& host, int port);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_DIAL_H_
