#include "http/connect_tunnel.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

TEST(ConnectTunnelTest, Requests) {
  struct {
    const char* name;
    TunnelTarget target;
    std::optional<ProxyCredentials> credentials;
    std::string want;
  } cases[] = {
      {"a name",
       {"api.test", 6443},
       std::nullopt,
       "CONNECT api.test:6443 HTTP/1.1\r\nHost: api.test:6443\r\n\r\n"},
      {"IPv6 with credentials",
       {"::1", 443},
       ProxyCredentials{"proxy-user", "p@ss:word"},
       "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n"
       "Proxy-Authorization: Basic cHJveHktdXNlcjpwQHNzOndvcmQ=\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> request = WriteConnectRequest(c.target, c.credentials);
    ASSERT_TRUE(request.ok()) << request.error().text();
    EXPECT_EQ(*request, c.want);
  }
  struct {
    TunnelTarget target;
    std::string error;
  } refused[] = {
      {{"", 443}, R"(invalid proxy tunnel target ":443")"},
      {{"a.test", 0}, R"(invalid proxy tunnel target "a.test:0")"},
      {{"a.test\r\nX: 1", 443}, R"(invalid proxy tunnel target "[a.test\r\nX: 1]:443")"},
      {{"a b", 1}, R"(invalid proxy tunnel target "a b:1")"},
      {{"user@a.test", 1}, R"(invalid proxy tunnel target "user@a.test:1")"},
      {{"a/b", 1}, R"(invalid proxy tunnel target "a/b:1")"},
  };
  for (const auto& c : refused) {
    Result<std::string> request = WriteConnectRequest(c.target, std::nullopt);
    ASSERT_FALSE(request.ok()) << c.target.host;
    EXPECT_EQ(request.error().text(), c.error);
  }
}

TEST(ConnectTunnelTest, Replies) {
  struct {
    const char* name;
    std::string input;
    std::string error;  // "" : the tunnel opens
    std::string rest;   // the tunnel's bytes after the reply
  } cases[] = {
      {"established, tunnel bytes follow", "HTTP/1.1 200 Connection established\r\n\r\n\x16\x03",
       "", "\x16\x03"},
      {"any 2xx, with fields", "HTTP/1.0 204 OK\r\nVia: proxy\r\n\r\n", "", ""},
      {"refused credentials",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n"
       "Content-Length: 0\r\n\r\n",
       "CONNECT tunnel failed, response 407", ""},
      {"bad gateway", "HTTP/1.1 502 Bad Gateway\r\n\r\n", "CONNECT tunnel failed, response 502",
       ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "Unsupported HTTP version in response", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {c.input.size(), size_t{1}}) {
      ConnectReplyParser parser;
      std::string rest;
      std::string error;
      bool open = false;
      for (size_t at = 0; at < c.input.size() && !open && error.empty(); at += piece) {
        std::string_view input = std::string_view(c.input).substr(at, piece);
        Result<bool> fed = parser.Feed(input);
        if (!fed.ok()) {
          error = fed.error().text();
        } else if (*fed) {
          open = true;
          rest = std::string(input) + c.input.substr(std::min(c.input.size(), at + piece));
        }
      }
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(open, c.error.empty());
      EXPECT_EQ(rest, c.rest);
    }
  }
}

TEST(ConnectTunnelTest, ReplyIsBounded) {
  ConnectReplyParser parser(64);
  const std::string reply = "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a');
  std::string_view input = reply;
  Result<bool> fed = parser.Feed(input);
  ASSERT_FALSE(fed.ok());
  EXPECT_EQ(fed.error().text(), "server response headers exceeded 64 bytes");
}

}  // namespace
}  // namespace pr::http
