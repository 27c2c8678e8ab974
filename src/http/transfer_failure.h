// The cause text of a failed transfer, in the words of the network or TLS layer.
//
// The transport gathers what the HTTP library and the socket layer report into a
// TransferFailure; this unit turns it into the text the caller sees (the table in
// curl_transport.h), so the wording is testable without a network.
#ifndef PUBLISH_ROUTE_HTTP_TRANSFER_FAILURE_H_
#define PUBLISH_ROUTE_HTTP_TRANSFER_FAILURE_H_

#include <optional>
#include <string>

namespace pr::http {

struct TransferFailure {
  enum class Kind {
    kConnect,            // the TCP connection was refused or unreachable
    kResolveHost,        // the server's name did not resolve
    kResolveProxy,       // the proxy's name did not resolve
    kTimedOut,           // a time limit ran out
    kHandshakeTimedOut,  // the TLS handshake limit ran out
    kPeerVerification,   // a certificate was rejected
    kTlsConnect,         // another TLS handshake failure
    kReceive,            // reading from the connection failed
    kSend,               // writing to the connection failed
    kNothing,            // closed without any answer
    kPartial,            // closed inside the body
    kOther,
  };
  Kind kind = Kind::kOther;
  std::string detail;      // the HTTP library's own text
  int os_errno = 0;        // of a failed connect; 0 unknown
  bool via_proxy = false;  // the connection went to a proxy
  std::string dialled;     // last address dialled, "127.0.0.1:1" / "[::1]:1"
  std::string host;        // the request URL's host, no brackets
  std::string tls_name;    // the TLS server name in use, "" the host
  std::string proxy_host;  // the proxy's host, for kResolveProxy
  // Timeouts: how far this transfer's own new connection got (none: a reused one).
  bool new_connection = false;
  bool tcp_established = false;
  bool needs_tls = false;
  bool transfer_started = false;  // connection (TCP, proxy, TLS) complete
  // Certificate verification results (X.509 codes), of the server and of an https proxy.
  long verify_result = 0;
  long proxy_verify_result = 0;
  // The connection's two ends, "ip:port", for resets.
  std::string local_address;
  std::string remote_address;
  // The error of the client certificate callback, which wins over everything else.
  std::optional<std::string> certificate_failure;
};

std::string DescribeTransferFailure(const TransferFailure& f);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TRANSFER_FAILURE_H_
