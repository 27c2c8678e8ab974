/*
 * Runs DescribeTransferFailure over a table of failures and compares each text in full. Every case
 * starts from one base failure, a new TLS connection that has got nowhere yet, and sets just the
 * fields that matter to it. Related cases change the same object step by step, so their order
 * inside a block counts. The loop at the end does all the checking.
 */
#include "http/transfer_failure.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

using Kind = TransferFailure::Kind;

TEST(DescribeTransferFailureTest, CauseTexts) {
  // The flags describe a new connection that needs TLS with no stage reached, so a plain kTimedOut
  // reads as a dial timeout until a case sets more.
  auto base = [](Kind kind, std::string detail = "") {
    TransferFailure f;
    f.kind = kind;
    f.detail = std::move(detail);
    f.dialled = "127.0.0.1:6443";
    f.host = "api.test";
    f.new_connection = true;
    f.needs_tls = true;
    f.local_address = "127.0.0.1:50000";
    f.remote_address = "127.0.0.1:6443";
    return f;
  };
  struct Case {
    std::string name;
    TransferFailure f;
    std::string want;
  };
  std::vector<Case> cases;
  {
    TransferFailure f = base(Kind::kConnect, "Failed to connect to api.test port 6443");
    // On Linux 111 is ECONNREFUSED and 113, used below, is EHOSTUNREACH; the expected texts rest
    // on those numbers.
    f.os_errno = 111;
    cases.push_back({"refused", f, "dial tcp 127.0.0.1:6443: connect: connection refused"});
    // The list holds copies, so changing f here leaves the case already added as it was.
    f.via_proxy = true;
    f.os_errno = 113;
    cases.push_back({"proxy unreachable", f,
                     "proxyconnect tcp: dial tcp 127.0.0.1:6443: connect: no route to host"});
  }
  cases.push_back({"lookup", base(Kind::kResolveHost), "dial tcp: lookup api.test: no such host"});
  {
    TransferFailure f = base(Kind::kResolveProxy);
    f.proxy_host = "proxy.test";
    cases.push_back(
        {"proxy lookup", f, "proxyconnect tcp: dial tcp: lookup proxy.test: no such host"});
  }
  {
    TransferFailure f = base(Kind::kTimedOut);
    cases.push_back({"connect timeout", f, "dial tcp 127.0.0.1:6443: i/o timeout"});
    // Each flag moves the same timeout one stage on: the dial branch stops matching here, and the
    // handshake branch stops once transfer_started is set.
    f.tcp_established = true;
    cases.push_back({"timeout in the handshake", f, "TLS handshake timeout"});
    f.transfer_started = true;
    cases.push_back({"timeout awaiting the answer", f, "timeout exceeded while awaiting headers"});
    // With tcp_established cleared as well, new_connection alone keeps this from reading as a dial
    // timeout.
    f.new_connection = false;
    f.tcp_established = f.transfer_started = false;
    cases.push_back(
        {"timeout on a reused connection", f, "timeout exceeded while awaiting headers"});
  }
  // The same fields under kTimedOut would give the dial text; here the kind alone decides.
  cases.push_back({"handshake limit", base(Kind::kHandshakeTimedOut), "TLS handshake timeout"});
  {
    TransferFailure f = base(Kind::kPeerVerification, "SSL certificate problem: ...");
    f.verify_result = 20;
    cases.push_back({"unknown authority", f,
                     "tls: failed to verify certificate: x509: certificate signed by unknown "
                     "authority"});
    f.verify_result = 10;
    cases.push_back({"expired", f,
                     "tls: failed to verify certificate: x509: certificate has expired or is not "
                     "yet valid"});
    // A name mismatch needs both parts: a result of 0, 1 or 62, and a detail with one of the known
    // phrases, here "subject name".
    f.verify_result = 1;
    f.detail = "SSL: no alternative certificate subject name matches target host name 'x'";
    cases.push_back({"name mismatch", f,
                     "tls: failed to verify certificate: x509: certificate is not valid for "
                     "api.test"});
    // The server name in use replaces the host in the text, since it is the name the certificate
    // was checked against.
    f.tls_name = "api.internal.test";
    cases.push_back({"name mismatch with server name", f,
                     "tls: failed to verify certificate: x509: certificate is not valid for "
                     "api.internal.test"});
    // The server's mismatch fields are still set, which shows that the proxy's result is looked at
    // first.
    f.proxy_verify_result = 19;
    cases.push_back({"https proxy", f,
                     "proxyconnect tcp: tls: failed to verify certificate: x509: certificate "
                     "signed by unknown authority"});
  }
  cases.push_back({"other handshake failure",
                   base(Kind::kTlsConnect, "OpenSSL/3.0.19: error:0A00042E:tlsv1 alert"),
                   "tls: handshake failed: OpenSSL/3.0.19: error:0A00042E:tlsv1 alert"});
  cases.push_back({"reset", base(Kind::kReceive, "Recv failure: Connection reset by peer"),
                   "read tcp 127.0.0.1:50000->127.0.0.1:6443: read: connection reset by peer"});
  cases.push_back({"reset while sending",
                   base(Kind::kSend, "Send failure: Connection reset by peer"),
                   "write tcp 127.0.0.1:50000->127.0.0.1:6443: write: connection reset by peer"});
  // The literals join to "unexpected eof while reading", which holds the matched phrase across the
  // break.
  cases.push_back({"tls eof",
                   base(Kind::kReceive,
                        "OpenSSL SSL_read: error:0A000126:SSL routines::unexpected "
                        "eof while reading, errno 0"),
                   "unexpected EOF"});
  cases.push_back({"nothing", base(Kind::kNothing, "Empty reply from server"), "EOF"});
  cases.push_back({"cut body", base(Kind::kPartial, "transfer closed"), "unexpected EOF"});
  cases.push_back({"other", base(Kind::kOther, "CONNECT tunnel failed, response 403"),
                   "CONNECT tunnel failed, response 403"});
  {
    TransferFailure f = base(Kind::kTlsConnect, "callback failed");
    // Without this field the text would be "tls: handshake failed: callback failed".
    f.certificate_failure = "getting credentials: exec: executable x failed with exit code 1";
    cases.push_back({"certificate callback", f,
                     "getting credentials: exec: executable x failed with exit code 1"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeTransferFailure(c.f), c.want);
  }
}

}  // namespace
}  // namespace pr::http
