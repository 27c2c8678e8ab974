#include "http/tls_conn.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http/dial.h"
#include "http/tls_fixtures_test_util.h"
#include "http/tls_openssl.h"

namespace pr::http {
namespace {

// A loopback listener that accepts connections and then says nothing.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(TlsContextTest, HandshakeTimeLimit) {
  SilentServer server;  // the kernel completes the TCP handshake; no ServerHello ever comes
  Result<std::unique_ptr<Conn>> tcp = DialTcp("127.0.0.1", server.port(), {});
  ASSERT_TRUE(tcp.ok()) << tcp.error().text();
  TlsClientOptions options;
  options.insecure = true;
  Result<std::unique_ptr<TlsContext>> ctx = TlsContext::Make(options);
  ASSERT_TRUE(ctx.ok()) << ctx.error().text();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  Result<TlsContext::Handshaken> done = (*ctx)->Handshake(std::move(*tcp), "127.0.0.1", deadline);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text(), "TLS handshake timeout");
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(TlsContextTest, RootsThatAreNoCertificates) {
  TlsClientOptions options;
  options.root_pem = "not PEM at all";
  Result<std::unique_ptr<TlsContext>> ctx = TlsContext::Make(options);
  ASSERT_FALSE(ctx.ok());
  EXPECT_EQ(ctx.error().text(), "tls: no usable CA certificate");
}

// The roots come from the certificates ParseRootCertificates decoded last when the bundle is
// the one it gave, and are decoded anew otherwise; either way the context holds them.
TEST(TlsContextTest, RootsDecodedBeforeOrNot) {
  Result<std::string> ca = ParseRootCertificates(fixtures::kCaPem);
  ASSERT_TRUE(ca.ok()) << ca.error().text();
  Result<std::string> other = ParseRootCertificates(fixtures::kClientCertPem);
  ASSERT_TRUE(other.ok()) << other.error().text();
  for (const std::string& roots : {*other, *ca, std::string(fixtures::kCaPem) + "junk"}) {
    SCOPED_TRACE(roots);
    TlsClientOptions options;
    options.root_pem = roots;
    Result<std::unique_ptr<TlsContext>> ctx = TlsContext::Make(options);
    EXPECT_TRUE(ctx.ok()) << ctx.error().text();
  }
}

}  // namespace
}  // namespace pr::http
