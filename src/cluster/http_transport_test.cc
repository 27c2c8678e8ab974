#include "cluster/http_transport.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fake_system_test_util.h"
#include "http/tls_fixtures_test_util.h"

namespace pr::cluster {
namespace {

// The outside world in memory: a fake system (its clock never moves here) and a transport that
// records what reaches it and what it was made with.
struct World {
  FakeSystem system;
  // Empty until the factory runs. A second making with the same World overwrites this and `certs`,
  // while `sent` keeps growing.
  std::optional<http::TransportOptions> options;
  std::shared_ptr<http::ClientCertificateSource> certs;
  std::vector<http::HttpRequest> sent;

  // Stands at the innermost end of the chain, so a stored request carries whatever the decorators
  // added. Nothing is sent on; the answer is a plain 201.
  class Recorder : public http::RoundTripper {
   public:
    explicit Recorder(World* w) : w_(w) {}
    Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
      w_->sent.push_back(request);
      http::HttpResponse answer;
      answer.status_code = 201;
      return answer;
    }

   private:
    World* w_;
  };

  // The returned function captures `this`, so the World must stay alive and in place while the
  // factory can still be called. The close function it supplies does nothing.
  TransportFactory Transport() {
    return [this](http::TransportOptions o, std::shared_ptr<http::ClientCertificateSource> c) {
      options = std::move(o);
      certs = std::move(c);
      return http::Transport{std::make_unique<Recorder>(this), [] {}};
    };
  }
};

// Flattens the headers to name and value pairs in stored order, so that comparisons check the
// order of the fields as well as their content.
std::vector<std::pair<std::string, std::string>> Fields(const http::HttpRequest& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const http::HttpHeader& h : r.headers.all()) out.emplace_back(h.name, h.value);
  return out;
}

// Each decorator appends its fields before passing the request inward, so the field order shows
// the nesting: impersonation, then user agent, then authorization.
TEST(MakeHttpClientTest, DecoratorsOutermostFirst) {
  World w;
  ClientSettings s;
  s.host = "https://api.test";
  s.user_agent = "xyz/v0.0.0 (linux/amd64) kubernetes/$Format";
  s.bearer_token = "tok";
  // The empty second value produces no field in the expected list, and the space in the key "a b"
  // has to arrive as "%20" in the field name.
  s.impersonate = {"jane", "", {"devs"}, {{"a b", {"1"}}}};
  s.timeout = std::chrono::seconds(30);
  Result<http::HttpClient> client = MakeHttpClientWith(s, w.system, w.Transport());
  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ(client->timeout, std::chrono::seconds(30));
  EXPECT_EQ(w.options->timeout, std::chrono::seconds(30));
  // No TLS values are set here, in contrast to the TLS test at the end.
  EXPECT_FALSE(w.options->own_transport);

  http::HttpRequest request;
  request.headers.Add("Accept", "application/json, */*");
  ASSERT_TRUE(client->round_tripper->RoundTrip(request).ok());
  using P = std::pair<std::string, std::string>;
  ASSERT_EQ(w.sent.size(), 1u);
  EXPECT_EQ(Fields(w.sent[0]), (std::vector<P>{
                                   {"Accept", "application/json, */*"},
                                   {"Impersonate-User", "jane"},
                                   {"Impersonate-Group", "devs"},
                                   {"Impersonate-Extra-a%20b", "1"},
                                   {"User-Agent", "xyz/v0.0.0 (linux/amd64) kubernetes/$Format"},
                                   {"Authorization", "Bearer tok"},
                               }));

  // Fields already on a request win over the settings, and names match whatever their case. For
  // impersonation, the user field alone holds back the whole set: jane's group and extra are not
  // added beside "bob".
  http::HttpRequest carrying;
  carrying.headers.Add("authorization", "Bearer mine");
  carrying.headers.Add("user-agent", "mine");
  carrying.headers.Add("Impersonate-User", "bob");
  ASSERT_TRUE(client->round_tripper->RoundTrip(carrying).ok());
  EXPECT_EQ(Fields(w.sent[1]), Fields(carrying));
}

TEST(MakeHttpClientTest, BasicAuthAndNoCredentials) {
  World w;
  ClientSettings s;
  s.username = "jane";
  s.password = "pw";
  Result<http::HttpClient> basic = MakeHttpClientWith(s, w.system, w.Transport());
  ASSERT_TRUE(basic.ok());
  ASSERT_TRUE(basic->round_tripper->RoundTrip(http::HttpRequest{}).ok());
  using P = std::pair<std::string, std::string>;
  // The value is the Base64 form of "jane:pw": seven bytes, so the last group holds one byte and
  // ends in "==".
  EXPECT_EQ(Fields(w.sent.back()), (std::vector<P>{{"Authorization", "Basic amFuZTpwdw=="}}));

  // Default settings add no decorator, so the empty request must reach the recorder unchanged.
  // back() picks this request, as the World still holds the earlier one.
  Result<http::HttpClient> bare = MakeHttpClientWith(ClientSettings{}, w.system, w.Transport());
  ASSERT_TRUE(bare.ok());
  ASSERT_TRUE(bare->round_tripper->RoundTrip(http::HttpRequest{}).ok());
  EXPECT_TRUE(w.sent.back().headers.all().empty());
}

TEST(MakeHttpClientTest, TokenFileReadAtMakingOnlyWithoutToken) {
  World w;
  w.system.files["/tok"] = "from-file\n";
  ClientSettings s;
  s.bearer_token_file = "/tok";
  s.bearer_token = "from-file\n";  // as the settings loader leaves it: untrimmed
  Result<http::HttpClient> client = MakeHttpClientWith(s, w.system, w.Transport());
  ASSERT_TRUE(client.ok());
  // The token in the settings is enough for making, so the file must not have been touched yet.
  EXPECT_TRUE(w.system.reads.empty());
  ASSERT_TRUE(client->round_tripper->RoundTrip(http::HttpRequest{}).ok());
  // The newline is gone by the time the token is in the header, since a raw line break would not
  // be a valid header value.
  EXPECT_EQ(*w.sent.back().headers.Get("Authorization"), "Bearer from-file");

  s.bearer_token.clear();
  client = MakeHttpClientWith(s, w.system, w.Transport());
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(w.system.reads.size(), 2u);  // one for the first client's request, one at this making
}

TEST(MakeHttpClientTest, MakingFailures) {
  struct Case {
    std::string name;
    ClientSettings settings;
    std::string want;
  };
  std::vector<Case> cases;
  {
    ClientSettings s;
    s.auth_provider = AuthProvider{"gcp", {}};
    // These TLS values are never looked at, because the auth provider check returns before the TLS
    // step.
    s.tls.insecure = true;
    s.tls.ca_data = "x";
    cases.push_back({"auth provider first", s, "no Auth Provider found for name \"gcp\""});
  }
  {
    ClientSettings s;
    s.username = "jane";
    // The file does not exist, yet the clash with the user name is what gets reported: that check
    // comes before the token file is primed.
    s.bearer_token_file = "/missing";
    cases.push_back(
        {"basic and bearer", s, "username/password or bearer token may be set, but not both"});
  }
  {
    ClientSettings s;
    s.bearer_token_file = "/missing";
    cases.push_back({"token file unreadable", s,
                     "failed to read token file \"/missing\": open /missing: no such file or "
                     "directory"});
  }
  {
    ClientSettings s;
    s.bearer_token_file = "/blank";
    cases.push_back({"token file blank", s, "read empty token from file \"/blank\""});
  }
  {
    ClientSettings s;
    s.username = "jane";
    s.bearer_token = "t";
    // User name and token clash here too, but the TLS files are read earlier, so the missing CA
    // file decides the error.
    s.tls.ca_file = "/missing-ca";
    cases.push_back({"TLS before decorators", s, "open /missing-ca: no such file or directory"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh World per case keeps reads and recorded values from leaking into the next one.
    World w;
    // Only white space, so the token is empty once trimmed.
    w.system.files["/blank"] = " \n";
    Result<http::HttpClient> client = MakeHttpClientWith(c.settings, w.system, w.Transport());
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().text(), c.want);
  }
}

TEST(MakeHttpClientTest, TlsFieldsGiveOwnTransportWithTheirCertificate) {
  World w;
  w.system.SetEnv("HTTPS_PROXY", "http://127.0.0.1:3128");
  ClientSettings s;
  s.tls.ca_data = http::fixtures::kCaPem;
  s.tls.cert_data = http::fixtures::kClientCertPem;
  s.tls.key_data = http::fixtures::kClientKeyPem;
  Result<http::HttpClient> client = MakeHttpClientWith(s, w.system, w.Transport());
  ASSERT_TRUE(client.ok()) << client.error().text();
  ASSERT_TRUE(w.options.has_value());
  // Setting TLS values switches this flag on, and the proxy variable must still arrive through the
  // options.
  EXPECT_TRUE(w.options->own_transport);
  EXPECT_EQ(w.options->proxy_env.https_proxy, "http://127.0.0.1:3128");
  ASSERT_NE(w.certs, nullptr);
  // No plugin is configured, so the source must come from the settings' own pair. The two
  // dereferences unwrap first the Result, then the optional certificate.
  EXPECT_EQ((*w.certs->Current())->cert_pem, http::fixtures::kClientCertPem);
}

}  // namespace
}  // namespace pr::cluster
