/*
 * Checks how TLS settings become a configuration or an error, when certificate files are read, and
 * how settings and environment variables decide the transport options. The tests work on a fake
 * system of their own, whose list of reads shows which files were touched and whose clock can be
 * moved. The option tests go through Make, which also captures the log, since warnings are part of
 * the expected result.
 */
#include "cluster/settings/transport_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fake_system_test_util.h"
#include "base/log_capture_test_util.h"
#include "http/tls_fixtures_test_util.h"
#include "http/tls_openssl.h"

namespace pr::cluster {
namespace {

using namespace http::fixtures;

// Takes a plain function pointer, which a lambda without captures converts to, so a table row can
// set just the fields it needs in place.
TlsSettings Tls(void (*fill)(TlsSettings&)) {
  TlsSettings t;
  fill(t);
  return t;
}

// Environment variables by name.
using Env = std::map<std::string, std::string>;

struct Made {
  http::TransportOptions options;
  std::vector<std::string> messages;  // the log lines without their prefix
};

Made Make(const ClientSettings& settings, std::optional<http::TlsConfig> tls, const Env& env) {
  Made made;
  LogCapture log;
  FakeSystem system;
  for (const auto& [name, value] : env) system.SetEnv(name, value);
  made.options = MakeTransportOptions(settings, std::move(tls), system);
  for (const std::string& line : log.lines) {
    // Keeps the first character, the level letter, and what follows the first "] ", and drops what
    // lies between. A warning thus reads "W Illegal ..." and still ends in its line break.
    made.messages.push_back(line.substr(0, 1) + " " + line.substr(line.find("] ") + 2));
  }
  return made;
}

TEST(MakeTlsConfigTest, NoTlsFieldsNoConfig) {
  FakeSystem system;
  TlsSettings only_cert;  // a certificate without key is no TLS field
  only_cert.cert_file = "/c";
  for (const TlsSettings& tls : {TlsSettings{}, only_cert}) {
    Result<std::optional<http::TlsConfig>> config = MakeTlsConfig(tls, system);
    ASSERT_TRUE(config.ok());
    EXPECT_FALSE(config->has_value());
  }
  // Nothing was opened: the decision rests on the settings alone, so the absent file /c causes no
  // error.
  EXPECT_TRUE(system.reads.empty());
}

TEST(MakeTlsConfigTest, MakingFailures) {
  // Settings that must be refused, with the whole error text. The NUL row gives the length 18 (8
  // characters, the NUL and 9 more), because a plain C string would end at the NUL and leave the
  // valid name api.test.
  struct Case {
    std::string name;
    TlsSettings tls;
    std::string want;
  } cases[] = {
      {"ca file unreadable", Tls([](TlsSettings& t) { t.ca_file = "/missing/ca.crt"; }),
       "open /missing/ca.crt: no such file or directory"},
      {"file error comes before the insecure conflict", Tls([](TlsSettings& t) {
         t.insecure = true;
         t.ca_file = "/missing/ca.crt";
       }),
       "open /missing/ca.crt: no such file or directory"},
      {"ca data with insecure", Tls([](TlsSettings& t) {
         t.insecure = true;
         t.ca_data = kCaPem;
       }),
       "specifying a root certificates file with the insecure flag is not allowed"},
      {"ca file with insecure", Tls([](TlsSettings& t) {
         // The path /ca.crt is among the files set up in the loop below, so the read succeeds and
         // the conflict itself is reported.
         t.insecure = true;
         t.ca_file = "/ca.crt";
       }),
       "specifying a root certificates file with the insecure flag is not allowed"},
      {"not PEM", Tls([](TlsSettings& t) { t.ca_data = "just text"; }),
       "unable to load root certificates: unable to parse bytes as PEM block"},
      {"only a key block", Tls([](TlsSettings& t) { t.ca_data = kClientKeyPem; }),
       "unable to load root certificates: no valid certificate authority data seen"},
      {"broken certificate", Tls([](TlsSettings& t) {
         t.ca_data = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
       }),
       "unable to load root certificates: failed to parse certificate: asn1 encoding routines: "
       "wrong tag"},
      {"key file unreadable", Tls([](TlsSettings& t) {
         t.key_file = "/k";
         t.cert_data = kClientCertPem;
       }),
       "open /k: no such file or directory"},
      {"inline pair mismatch", Tls([](TlsSettings& t) {
         t.cert_data = kClientCertPem;
         t.key_data = kOtherKeyPem;
       }),
       "tls: private key does not match public key"},
      {"inline cert without PEM", Tls([](TlsSettings& t) {
         t.cert_data = "x";
         t.key_data = kClientKeyPem;
       }),
       "tls: failed to find any PEM data in certificate input"},
      {"inline key is a certificate", Tls([](TlsSettings& t) {
         t.cert_data = kClientCertPem;
         t.key_data = kCaPem;
       }),
       "tls: failed to find any PEM data in key input"},
      {"inline cert data, key file mismatching", Tls([](TlsSettings& t) {
         // A pair with one inline half is checked while the configuration is made, so the mismatch
         // shows here; with two files it shows only when the source loads the pair.
         t.key_file = "/other.key";
         t.cert_data = kClientCertPem;
       }),
       "tls: private key does not match public key"},
      {"server name cut by a NUL",
       Tls([](TlsSettings& t) { t.server_name = std::string("api.test\0evil.test", 18); }),
       R"(tls-server-name "api.test\x00evil.test" is neither a host name nor an IP address)"},
      {"server name with a blank", Tls([](TlsSettings& t) { t.server_name = "api test"; }),
       R"(tls-server-name "api test" is neither a host name nor an IP address)"},
      {"server name with a line break", Tls([](TlsSettings& t) { t.server_name = "api.test\r\n"; }),
       R"(tls-server-name "api.test\r\n" is neither a host name nor an IP address)"},
      {"server name with an empty label", Tls([](TlsSettings& t) { t.server_name = "api..test"; }),
       R"(tls-server-name "api..test" is neither a host name nor an IP address)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    system.files = {{"/ca.crt", kCaPem}, {"/other.key", kOtherKeyPem}};
    Result<std::optional<http::TlsConfig>> config = MakeTlsConfig(c.tls, system);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().text(), c.want);
  }
}

TEST(MakeTlsConfigTest, InlineDataWinsAndCaIsReencoded) {
  FakeSystem system;
  // A private key, a certificate and loose text on both sides: only the certificate may end up
  // among the roots.
  std::string noisy = std::string("text before\r\n") + kClientKeyPem + kCaPem + "trailer";
  TlsSettings tls;
  tls.server_name = "api.test";
  tls.ca_file = "/never-read";
  tls.ca_data = noisy;
  tls.next_protos = {"http/1.1"};
  Result<std::optional<http::TlsConfig>> config = MakeTlsConfig(tls, system);
  ASSERT_TRUE(config.ok()) << config.error().text();
  ASSERT_TRUE(config->has_value());
  const http::TlsConfig& c = **config;
  EXPECT_TRUE(system.reads.empty());
  ASSERT_TRUE(c.root_pem.has_value());
  // The fixture starts with a line break that the re-encoded text lacks, so one is put in front
  // for the comparison.
  EXPECT_EQ("\n" + *c.root_pem, kCaPem);  // only the certificate, in canonical PEM
  EXPECT_EQ(c.server_name, "api.test");
  EXPECT_EQ(c.next_protos, std::vector<std::string>{"http/1.1"});
  EXPECT_EQ(c.client_certificate, nullptr);
}

TEST(MakeTlsConfigTest, InlinePairIsPresentedAsGiven) {
  FakeSystem system;
  TlsSettings tls;
  tls.cert_data = kClientCertPem;
  tls.key_data = kClientKeyPem;
  Result<std::optional<http::TlsConfig>> config = MakeTlsConfig(tls, system);
  ASSERT_TRUE(config.ok()) << config.error().text();
  ASSERT_NE((*config)->client_certificate, nullptr);
  Result<std::optional<http::ClientCertificate>> pair = (*config)->client_certificate->Current();
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(**pair, (http::ClientCertificate{kClientCertPem, kClientKeyPem}));
  EXPECT_FALSE((*config)->root_pem.has_value());
}

TEST(FilePairSourceTest, LoadsOnDemandAtMostOnceASecond) {
  FakeSystem system;
  system.files = {{"/c", kClientCertPem}, {"/k", kClientKeyPem}};
  TlsSettings tls;
  tls.cert_file = "/c";
  tls.key_file = "/k";
  Result<std::optional<http::TlsConfig>> config = MakeTlsConfig(tls, system);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(system.reads, (std::vector<std::string>{"/c", "/k"}));  // readable at making time
  std::shared_ptr<http::ClientCertificateSource> source = (*config)->client_certificate;
  ASSERT_NE(source, nullptr);
  // Making the configuration already read both files once; the list is cleared so that the counts
  // below cover only the source's own loads.
  system.reads.clear();

  EXPECT_EQ(**source->Current(), (http::ClientCertificate{kClientCertPem, kClientKeyPem}));
  system.files["/k"] = kOtherKeyPem;  // rotated to a mismatching key
  // At 999 ms the pair loaded before is still served: the changed key goes unnoticed and the count
  // stays at 2.
  system.Advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(source->Current().ok());
  EXPECT_EQ(system.reads.size(), 2u);

  // Now a full second has passed, so both files are read again, and the mismatch is returned
  // instead of the earlier good pair.
  system.Advance(std::chrono::milliseconds(1));
  Result<std::optional<http::ClientCertificate>> bad = source->Current();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "tls: private key does not match public key");
  system.files.erase("/c");
  system.Advance(std::chrono::seconds(1));
  bad = source->Current();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "open /c: no such file or directory");
  // Two reads for the first load, two for the reload with the wrong key, and one for the last,
  // which ends at the missing /c before /k is read.
  EXPECT_EQ(system.reads.size(), 5u);
}

TEST(MakeTransportOptionsTest, OwnTransportReadsTheVariables) {
  ClientSettings settings;
  settings.disable_compression = true;
  // The illegal health value must cause no warning, because it is not read once HTTP/2 is off. The
  // empty TlsConfig passed below is enough for a transport of its own.
  Env env{{"DISABLE_HTTP2", "1"}, {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"}};
  Made made = Make(settings, http::TlsConfig{}, env);
  EXPECT_TRUE(made.options.own_transport);
  EXPECT_FALSE(made.options.offer_http2);
  EXPECT_FALSE(made.options.compression);
  EXPECT_FALSE(made.options.health_read_idle) << "no HTTP/2, no health probing";
  EXPECT_EQ(made.messages, std::vector<std::string>{"I HTTP2 has been explicitly disabled\n"});

  // DISABLE_HTTP2 set but empty counts as not set. Only the illegal health value falls back to its
  // default; 5 is taken as given.
  Env health{{"DISABLE_HTTP2", ""},
             {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"},
             {"HTTP2_PING_TIMEOUT_SECONDS", "5"}};
  made = Make(settings, http::TlsConfig{}, health);
  EXPECT_TRUE(made.options.offer_http2);
  EXPECT_EQ(made.options.health_read_idle, std::chrono::seconds(30));
  EXPECT_EQ(made.options.health_ping_timeout, std::chrono::seconds(5));
  EXPECT_EQ(made.messages,
            std::vector<std::string>{"W Illegal HTTP2_READ_IDLE_TIMEOUT_SECONDS(\"x\"): parsing "
                                     "\"x\": invalid syntax. Default value 30 is used\n"});

  // Zero is a legal value that turns idle probing off without a message; "1e3" is no integer, so
  // the default 15 is used with a warning.
  Env off{{"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "0"}, {"HTTP2_PING_TIMEOUT_SECONDS", "1e3"}};
  made = Make(settings, http::TlsConfig{}, off);
  EXPECT_FALSE(made.options.health_read_idle);
  EXPECT_EQ(made.options.health_ping_timeout, std::chrono::seconds(15));
  EXPECT_EQ(made.messages,
            std::vector<std::string>{"W Illegal HTTP2_PING_TIMEOUT_SECONDS(\"1e3\"): parsing "
                                     "\"1e3\": invalid syntax. Default value 15 is used\n"});
}

TEST(MakeTransportOptionsTest, NextProtocolsDecideHttp2) {
  // An empty list leaves HTTP/2 offered; a list that is given has to contain "h2".
  struct Case {
    std::vector<std::string> protos;
    bool http2;
  } cases[] = {{{}, true}, {{"h2", "http/1.1"}, true}, {{"http/1.1"}, false}};
  for (const Case& c : cases) {
    http::TlsConfig tls;
    tls.next_protos = c.protos;
    EXPECT_EQ(Make({}, tls, Env{}).options.offer_http2, c.http2) << c.protos.size();
  }
}

TEST(MakeTransportOptionsTest, DefaultTransportIgnoresTheVariables) {
  ClientSettings settings;
  settings.disable_compression = true;
  Env env{{"DISABLE_HTTP2", "1"},
          {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"},
          {"HTTPS_PROXY", "p.test:3128"}};
  // With neither a TLS configuration nor a proxy in the settings, the early return leaves HTTP/2
  // and compression on, and the illegal value is not logged. The environment's proxy is read
  // before that return, so it still arrives.
  Made made = Make(settings, std::nullopt, env);
  EXPECT_FALSE(made.options.own_transport);
  EXPECT_TRUE(made.options.offer_http2);
  EXPECT_TRUE(made.options.compression);
  EXPECT_TRUE(made.messages.empty());
  EXPECT_EQ(made.options.proxy_env.https_proxy, "p.test:3128");
  EXPECT_EQ(made.options.fixed_proxy, "");
}

TEST(MakeTransportOptionsTest, SettingsProxyMakesOwnTransport) {
  ClientSettings settings;
  settings.proxy_url = "socks5://127.0.0.1:1080";
  // The proxy alone, without TLS, makes the transport its own, so DISABLE_HTTP2 takes effect.
  Made made = Make(settings, std::nullopt, Env{{"DISABLE_HTTP2", "yes"}});
  EXPECT_TRUE(made.options.own_transport);
  // The scheme changes from socks5 to socks5h, by common convention the form in which the proxy
  // resolves host names.
  EXPECT_EQ(made.options.fixed_proxy, "socks5h://127.0.0.1:1080");
  EXPECT_FALSE(made.options.offer_http2);
}

}  // namespace
}  // namespace pr::cluster
