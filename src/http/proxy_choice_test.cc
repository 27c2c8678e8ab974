/*
 * Tests the proxy rules from the environment up: variable precedence, choice by scheme, the
 * NO_PROXY matching and the final form of the proxy URL. Apart from the first test, which fills a
 * fake system's environment, the tests call the functions with plain values, so the real
 * environment plays no part.
 */
#include "http/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fake_system_test_util.h"

namespace pr::http {
namespace {

TEST(ReadProxyEnvironmentTest, UpperCaseWinsWhenSetAndNonEmpty) {
  FakeSystem system;
  // Covers three situations: both forms set, the upper-case form set but empty, and only the
  // lower-case form set.
  system.environment = {"HTTPS_PROXY=http://upper:1", "https_proxy=http://lower:1",
                        "HTTP_PROXY=", "http_proxy=http://lower:2", "no_proxy=example.com"};
  ProxyEnvironment env = ReadProxyEnvironment(system);
  EXPECT_EQ(env.https_proxy, "http://upper:1");
  EXPECT_EQ(env.http_proxy, "http://lower:2");  // an empty upper-case value names no proxy
  EXPECT_EQ(env.no_proxy, "example.com");
}

TEST(ProxyForRequestTest, SchemeSelectsVariableAndLoopbackIsDirect) {
  // The HTTPS proxy has no scheme, so the wanted URLs also show that the choice is normalized. The
  // bypass list is empty, so a direct result in the table can come only from the loopback rule.
  ProxyEnvironment env{"http://plain-proxy:3128", "proxy.test:8080", ""};
  struct Case {
    const char* scheme;
    const char* host;
    std::optional<std::string> want;
  } cases[] = {
      {"https", "api.test", "http://proxy.test:8080"},  // no scheme: taken as http
      {"http", "api.test", "http://plain-proxy:3128"},
      {"https", "localhost", std::nullopt},
      {"https", "LocalHost", std::nullopt},
      {"https", "127.0.0.1", std::nullopt},
      {"https", "127.9.9.9", std::nullopt},
      {"https", "::1", std::nullopt},
      {"https", "::ffff:127.0.0.1", std::nullopt},
      {"https", "10.0.0.1", "http://proxy.test:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + "://" + c.host);
    // Port 443 is passed for the http row too; with an empty bypass list the port has no
    // influence.
    EXPECT_EQ(ProxyForRequest(env, c.scheme, c.host, 443), c.want);
  }
  // Without any proxy set, the answer is a direct connection even for a host that no rule exempts.
  EXPECT_EQ(ProxyForRequest({"", "", ""}, "https", "api.test", 443), std::nullopt);
  EXPECT_EQ(ProxyForRequest({"http://p:1", "", ""}, "https", "api.test", 443), std::nullopt)
      << "an https request never falls back to HTTP_PROXY";
}

// Most rows come in pairs that differ in one respect, such as the port, the last octet or the
// leading dot, so a failure points at one rule. The "ten.test" row shows that a host name is not
// resolved to be tested against a range, and the last two rows that loopback hosts need no entry
// at all.
TEST(BypassesProxyTest, NoProxyEntries) {
  struct Case {
    const char* no_proxy;
    const char* host;
    int port;
    bool direct;
  } cases[] = {
      {"", "api.test", 443, false},
      {"*", "api.test", 443, true},
      {"a.test, *", "b.test", 443, true},
      {"example.com", "example.com", 443, true},
      {"example.com", "api.example.com", 443, true},
      {"example.com", "notexample.com", 443, false},
      {".example.com", "example.com", 443, false},
      {".example.com", "api.example.com", 443, true},
      {"*.example.com", "example.com", 443, false},
      {"*.example.com", "a.b.example.com", 443, true},
      {"EXAMPLE.com", "Api.Example.COM", 443, true},
      {" other.test , example.com ", "example.com", 443, true},
      {"example.com:6443", "example.com", 6443, true},
      {"example.com:6443", "example.com", 443, false},
      {"10.1.2.3", "10.1.2.3", 443, true},
      {"10.1.2.3", "10.1.2.4", 443, false},
      {"10.1.2.3:8443", "10.1.2.3", 443, false},
      {"10.0.0.0/8", "10.200.0.1", 443, true},
      {"10.0.0.0/8", "11.0.0.1", 443, false},
      {"10.0.0.0/8", "ten.test", 443, false},
      {"192.168.1.0/33", "192.168.1.1", 443, false},  // malformed range ignored
      {"fd00::/8", "fd12::1", 443, true},
      {"fd00::/8", "fe80::1", 443, false},
      {"2001:db8::1", "2001:db8::1", 443, true},
      {"[2001:db8::1]:443", "2001:db8::1", 443, true},
      {"[2001:db8::1]:443", "2001:db8::1", 80, false},
      {"", "localhost", 443, true},
      {"", "127.0.0.53", 443, true},
  };
  for (const Case& c : cases) {
    // The trace names list, host and port, since the rows share one expectation and a bare
    // true/false mismatch would not tell which one failed.
    SCOPED_TRACE(std::string("NO_PROXY=") + c.no_proxy + " host=" + c.host + ":" +
                 std::to_string(c.port));
    EXPECT_EQ(BypassesProxy(c.no_proxy, c.host, c.port), c.direct);
  }
}

TEST(NormalizeProxyUrlTest, SchemeForms) {
  EXPECT_EQ(NormalizeProxyUrl("127.0.0.1:3128"), "http://127.0.0.1:3128");
  EXPECT_EQ(NormalizeProxyUrl("https://p.test:443"), "https://p.test:443");
  EXPECT_EQ(NormalizeProxyUrl("socks5://p.test:1080"), "socks5h://p.test:1080");
  EXPECT_EQ(NormalizeProxyUrl("http://user:pw@p.test"), "http://user:pw@p.test");
}

}  // namespace
}  // namespace pr::http
