/*
 * Plays the proxy's side from fixed byte strings and compares all that the client sends, its
 * error, whether the tunnel opened and which bytes are left over. Handshake drives Begin,
 * TakeOutput and Feed in the order a real caller would, without a socket. Each exchange runs
 * twice, in one piece and byte by byte, so results must not depend on how the data is split. A
 * second test covers input that Begin refuses before there is anything to send.
 */
#include "http/socks5.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

// Builds the string byte by byte, so zeros inside a message are kept and values above 127 can be
// written as plain ints.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Serves both as the expected and as the actual outcome. With error empty and open false, the
// handshake is still waiting for more bytes.
struct Exchange {
  std::string sent;   // everything the client wrote
  std::string error;  // "" none
  bool open = false;
  std::string rest;  // the proxy's bytes after its reply
};

// Runs the handshake against the proxy's bytes `from_proxy`, handed over in pieces of `piece`.
Exchange Handshake(const TunnelTarget& target, const std::optional<ProxyCredentials>& credentials,
                   const std::string& from_proxy, size_t piece) {
  // The piece size must be above 0, or the loop below would not advance.
  Exchange e;
  Result<Socks5Handshake> h = Socks5Handshake::Begin(target, credentials);
  if (!h.ok()) {
    e.error = h.error().text();
    return e;
  }
  // The greeting is ready straight after Begin, before the proxy has said anything.
  e.sent = h->TakeOutput();
  for (size_t at = 0; at < from_proxy.size(); at += piece) {
    std::string_view input = std::string_view(from_proxy).substr(at, piece);
    Result<bool> fed = h->Feed(input);
    // Taken before the error check, so that a failing exchange still shows what was sent up to
    // then, such as the CONNECT request ahead of a refusal.
    e.sent += h->TakeOutput();
    if (!fed.ok()) {
      e.error = fed.error().text();
      return e;
    }
    if (*fed) {
      e.open = true;
      // Joins what Feed left of this piece with the pieces not yet handed over. The min is needed
      // because at + piece can lie past the end, where substr would throw.
      e.rest = std::string(input) + from_proxy.substr(std::min(from_proxy.size(), at + piece));
      return e;
    }
  }
  return e;
}

const TunnelTarget kName{"api.test", 6443};  // port 0x192b
const std::string kGreeting = Bytes({5, 1, 0});
const std::string kGreetingWithCredentials = Bytes({5, 2, 0, 2});
// Version 5, CONNECT, a zero, address type 3 for a name, the name's length 8, the name, then the
// port.
const std::string kConnectName = Bytes({5, 1, 0, 3, 8}) + "api.test" + Bytes({0x19, 0x2b});
const std::string kBoundIpv4 = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x04, 0x38});

// The successful rows cover the three address types in both the request and the reply, with and
// without a password. The failing rows stop as early as the client can tell: a refusal needs two
// bytes of the reply, an unknown address type four. "not there yet" supplies 5 of the 10 bytes of
// an IPv4 reply, so it ends neither open nor with an error.
TEST(Socks5Test, Handshakes) {
  const ProxyCredentials user{"user", "secret"};
  // Version 1, then each string after its length: 4 for "user", 6 for "secret".
  const std::string auth = Bytes({1, 4}) + "user" + Bytes({6}) + "secret";
  struct {
    const char* name;
    TunnelTarget target;
    std::optional<ProxyCredentials> credentials;
    std::string from_proxy;
    Exchange want;
  } cases[] = {
      {"a name, resolved by the proxy; tunnel bytes follow",
       kName,
       std::nullopt,
       Bytes({5, 0}) + kBoundIpv4 + "\x16\x03",
       {kGreeting + kConnectName, "", true, "\x16\x03"}},
      {"user name and password, IPv4 target, bound to a name",
       {"10.0.0.1", 443},
       user,
       Bytes({5, 2}) + Bytes({1, 0}) + Bytes({5, 0, 0, 3, 5}) + "proxy" + Bytes({0, 80}),
       {kGreetingWithCredentials + auth + Bytes({5, 1, 0, 1, 10, 0, 0, 1, 1, 0xbb}), "", true, ""}},
      {"credentials offered, none needed",
       kName,
       user,
       Bytes({5, 0}) + kBoundIpv4,
       {kGreetingWithCredentials + kConnectName, "", true, ""}},
      {"IPv6 target and bound address",
       {"2001:db8::1", 443},
       std::nullopt,
       Bytes({5, 0}) + Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 1}),
       {kGreeting + Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0,
                           0, 0, 0, 0, 0,    0,    0,    0,    1, 1, 0xbb}),
        "", true, ""}},
      {"refused with the reply cut short",
       kName,
       std::nullopt,
       Bytes({5, 0, 5, 5}),
       {kGreeting + kConnectName,
        "SOCKS5 proxy could not connect to api.test:6443: connection refused", false, ""}},
      {"not allowed",
       kName,
       std::nullopt,
       Bytes({5, 0}) + Bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}),
       {kGreeting + kConnectName,
        "SOCKS5 proxy could not connect to api.test:6443: connection not allowed by ruleset", false,
        ""}},
      {"an unknown reply code",
       kName,
       std::nullopt,
       Bytes({5, 0, 5, 42}),
       {kGreeting + kConnectName,
        "SOCKS5 proxy could not connect to api.test:6443: unknown "
        "reply code 42",
        false, ""}},
      {"an unknown address type",
       kName,
       std::nullopt,
       Bytes({5, 0, 5, 0, 0, 7}),
       {kGreeting + kConnectName, "SOCKS5 proxy answered with unknown address type 7", false, ""}},
      {"no acceptable method",
       kName,
       user,
       Bytes({5, 0xff}),
       {kGreetingWithCredentials, "SOCKS5 proxy accepts none of the offered authentication methods",
        false, ""}},
      {"a method not offered",
       kName,
       std::nullopt,
       Bytes({5, 2}),
       {kGreeting, "SOCKS5 proxy chose authentication method 2, which was not offered", false, ""}},
      {"a SOCKS4 proxy",
       kName,
       std::nullopt,
       Bytes({4, 0}),
       {kGreeting, "SOCKS5 proxy answered with version 4", false, ""}},
      {"a reply of another version",
       kName,
       std::nullopt,
       Bytes({5, 0, 4, 0}),
       {kGreeting + kConnectName, "SOCKS5 proxy answered with version 4", false, ""}},
      {"wrong password",
       kName,
       user,
       Bytes({5, 2, 1, 1}),
       {kGreetingWithCredentials + auth, "SOCKS5 proxy refused the user name and password", false,
        ""}},
      {"not there yet",
       kName,
       std::nullopt,
       Bytes({5, 0, 5, 0, 0, 1, 127}),
       {kGreeting + kConnectName, "", false, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Size + 1 hands over everything at once, so several messages and the tunnel bytes share one
    // input; 1 makes each message arrive in parts, which exercises the growing length in
    // MessageLength.
    for (size_t piece : {c.from_proxy.size() + 1, size_t{1}}) {
      SCOPED_TRACE(piece);
      Exchange got = Handshake(c.target, c.credentials, c.from_proxy, piece);
      EXPECT_EQ(got.error, c.want.error);
      // Compared in failing cases too: after a refused method the client must have sent the
      // greeting and nothing more.
      EXPECT_EQ(got.sent, c.want.sent);
      EXPECT_EQ(got.open, c.want.open);
      EXPECT_EQ(got.rest, c.want.rest);
    }
  }
}

// Each row breaks one limit by the smallest step: 256 bytes where 255 fit, an empty host or user
// name, port 0. The rows on credentials use a valid target, because Begin checks the target first
// and would otherwise report that instead.
TEST(Socks5Test, RefusedBeforeSending) {
  struct {
    const char* name;
    TunnelTarget target;
    std::optional<ProxyCredentials> credentials;
    std::string error;
  } cases[] = {
      {"a name longer than 255 bytes",
       {std::string(256, 'a'), 1},
       std::nullopt,
       "invalid proxy tunnel target \"" + std::string(256, 'a') + ":1\""},
      {"no host", {"", 1}, std::nullopt, "invalid proxy tunnel target \":1\""},
      {"port 0", {"a", 0}, std::nullopt, "invalid proxy tunnel target \"a:0\""},
      {"an empty user name", kName, ProxyCredentials{"", "p"},
       "SOCKS5 proxy user name must be 1 to 255 bytes long"},
      {"a long user name", kName, ProxyCredentials{std::string(256, 'u'), "p"},
       "SOCKS5 proxy user name must be 1 to 255 bytes long"},
      {"a long password", kName, ProxyCredentials{"u", std::string(256, 'p')},
       "SOCKS5 proxy password must be at most 255 bytes long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Socks5Handshake> h = Socks5Handshake::Begin(c.target, c.credentials);
    // Stops here if Begin succeeded, as there would be no error to read on the next line.
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().text(), c.error);
  }
  // At the limits it works: a name of 255 bytes, user name and password of 255.
  EXPECT_TRUE(Socks5Handshake::Begin({std::string(255, 'a'), 1},
                                     ProxyCredentials{std::string(255, 'u'), std::string(255, 'p')})
                  .ok());
}

}  // namespace
}  // namespace pr::http
