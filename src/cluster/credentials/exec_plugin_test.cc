#include "cluster/credentials/exec_plugin.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/log_capture_test_util.h"
#include "cluster/credentials/exec_fakes_test_util.h"

namespace pr::cluster {
namespace {

using namespace std::chrono_literals;

ClientSettings PluginSettings() {
  ClientSettings s;
  s.host = "https://127.0.0.1:6443";
  ExecProvider p;
  p.command = "plugin";
  p.api_version = kExecApiVersionV1;
  p.interactive_mode = "Never";
  s.exec_provider = p;
  return s;
}

http::HttpResponse Status(int code, std::string body = "") {
  http::HttpResponse r;
  r.status_code = code;
  r.body = std::move(body);
  return r;
}

http::HttpRequest Post() {
  http::HttpRequest r;
  r.method = "POST";
  r.url = "https://127.0.0.1:6443/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes";
  r.headers.Add("User-Agent", "publish-route");
  return r;
}

class ExecPluginTest : public ::testing::Test {
 protected:
  // The plugin decorator over a fake transport, with its state from `registry_`.
  std::unique_ptr<http::RoundTripper> Client(
      const ClientSettings& settings, std::shared_ptr<CredentialPlugin>* plugin_out = nullptr) {
    auto plugin = registry_.Setup(settings);
    EXPECT_TRUE(plugin.ok()) << plugin.error().text();
    EXPECT_NE(nullptr, *plugin);
    auto transport = std::make_unique<PluginTestTransport>();
    transport_ = transport.get();
    if (plugin_out) *plugin_out = *plugin;
    return (*plugin)->Wrap(std::move(transport));
  }

  ExecPluginTest() { InstallPlugin(sys_); }

  FakeSystem sys_;
  ExecPluginRegistry registry_{sys_};
  PluginTestTransport* transport_ = nullptr;
};

TEST_F(ExecPluginTest, SetupChecksTheApiVersion) {
  struct Case {
    std::string api_version;
    std::string want_error;
  } cases[] = {
      {kExecApiVersionV1, ""},
      {kExecApiVersionV1Beta1, ""},
      {"client.authentication.k8s.io/v1alpha1",
       "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v1alpha1\""},
      {"client.authentication.k8s.io/v2",
       "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v2\""},
      {"", "exec plugin: invalid apiVersion \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api_version);
    ClientSettings s = PluginSettings();
    s.exec_provider->api_version = c.api_version;
    auto got = registry_.Setup(s);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_NE(nullptr, *got);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(c.want_error, got.error().text());
    }
  }
  EXPECT_EQ(0u, sys_.run_count());  // setting up never runs the plugin
}

TEST_F(ExecPluginTest, OwnCredentialsMeanThePluginIsNeverRun) {
  struct Case {
    const char* name;
    std::function<void(ClientSettings&)> change;
    bool want_plugin;
  } cases[] = {
      {"nothing else", [](ClientSettings&) {}, true},
      {"bearer token", [](ClientSettings& s) { s.bearer_token = "t"; }, false},
      {"token file", [](ClientSettings& s) { s.bearer_token_file = "/f"; }, false},
      {"user name", [](ClientSettings& s) { s.username = "u"; }, false},
      {"password alone", [](ClientSettings& s) { s.password = "p"; }, true},
      {"certificate file and key data",
       [](ClientSettings& s) {
         s.tls.cert_file = "/c";
         s.tls.key_data = "k";
       },
       false},
      {"certificate data and key file",
       [](ClientSettings& s) {
         s.tls.cert_data = "c";
         s.tls.key_file = "/k";
       },
       false},
      {"certificate without key", [](ClientSettings& s) { s.tls.cert_data = "c"; }, true},
      {"key without certificate", [](ClientSettings& s) { s.tls.key_file = "/k"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientSettings s = PluginSettings();
    c.change(s);
    auto got = registry_.Setup(s);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want_plugin, *got != nullptr);
  }

  // The checks of the setup still apply.
  ClientSettings s = PluginSettings();
  s.bearer_token = "t";
  s.exec_provider->api_version = "client.authentication.k8s.io/v1alpha1";
  auto got = registry_.Setup(s);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ("exec plugin: invalid apiVersion \"client.authentication.k8s.io/v1alpha1\"",
            got.error().text());

  EXPECT_EQ(nullptr, *registry_.Setup(ClientSettings{}));  // no exec provider
}

TEST_F(ExecPluginTest, ClusterDescription) {
  const std::string ca_file = "/etc/kube/ca.crt";
  sys_.files[ca_file] = "CA FILE\n";

  ClientSettings s = PluginSettings();
  s.tls.server_name = "api.internal.test";
  s.tls.insecure = true;
  s.tls.ca_file = ca_file;
  s.proxy_url = "socks5://127.0.0.1:1080";
  s.disable_compression = true;
  s.exec_provider->config = JsonValue::Object({{"k", JsonValue::String("v")}});
  Result<ExecCluster> from_file = MakeExecCluster(s, sys_);
  ASSERT_TRUE(from_file.ok()) << from_file.error().text();
  ExecCluster want;
  want.server = "https://127.0.0.1:6443";
  want.tls_server_name = "api.internal.test";
  want.insecure_skip_tls_verify = true;
  want.certificate_authority_data = "CA FILE\n";
  want.proxy_url = "socks5://127.0.0.1:1080";
  want.disable_compression = true;
  want.config = JsonValue::Object({{"k", JsonValue::String("v")}});
  EXPECT_EQ(want, *from_file);

  s.tls.ca_data = "CA DATA";  // data wins over the file
  ASSERT_TRUE(MakeExecCluster(s, sys_).ok());
  EXPECT_EQ("CA DATA", MakeExecCluster(s, sys_)->certificate_authority_data);

  sys_.files.erase(ca_file);
  s.tls.ca_data.clear();
  s.exec_provider->provide_cluster_info = true;
  auto missing = registry_.Setup(s);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(
      "failed to load CA bundle for execProvider: open " + ca_file + ": no such file or directory",
      missing.error().text());
  s.exec_provider->provide_cluster_info = false;  // the file is read only for the plugin
  EXPECT_TRUE(registry_.Setup(s).ok());
}

TEST_F(ExecPluginTest, SameEntryAndClusterShareOneState) {
  ClientSettings a = PluginSettings();
  a.exec_provider->provide_cluster_info = true;
  ClientSettings other_host = a;
  other_host.host = "https://127.0.0.2:6443";
  ClientSettings other_arg = a;
  other_arg.exec_provider->args = {"--other"};
  ClientSettings no_info_a = PluginSettings();
  ClientSettings no_info_other_host = no_info_a;
  no_info_other_host.host = "https://127.0.0.2:6443";

  auto state = [&](const ClientSettings& s) {
    std::optional<ExecCluster> cluster;
    if (s.exec_provider->provide_cluster_info) cluster = *MakeExecCluster(s, sys_);
    return registry_.StateFor(*s.exec_provider, cluster);
  };
  EXPECT_EQ(state(a), state(a));
  EXPECT_NE(state(a), state(other_host));
  EXPECT_NE(state(a), state(other_arg));
  EXPECT_NE(state(a), state(no_info_a));
  // Without cluster information the host is not part of what the plugin sees.
  EXPECT_EQ(state(no_info_a), state(no_info_other_host));

  // Two clients of the same settings use one cached token.
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "shared"));
  auto first = Client(a);
  auto second = Client(a);
  PluginTestTransport* second_transport = transport_;
  second_transport->answers.push_back(Status(201));
  ASSERT_TRUE(second->RoundTrip(Post()).ok());
  EXPECT_EQ(1u, sys_.run_count());
  EXPECT_EQ("Bearer shared", *second_transport->requests[0].headers.Get("Authorization"));
}

TEST_F(ExecPluginTest, AddsTheTokenUnlessTheRequestHasAuthorization) {
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "tok"));
  auto client = Client(PluginSettings());

  http::HttpRequest own = Post();
  own.headers.Add("Authorization", "Basic abc");
  transport_->answers.push_back(Status(201));
  ASSERT_TRUE(client->RoundTrip(own).ok());
  EXPECT_EQ(0u, sys_.run_count());
  EXPECT_EQ(std::vector<std::string>{"Basic abc"},
            transport_->requests[0].headers.Values("Authorization"));

  transport_->answers.push_back(Status(201, "created"));
  Result<http::HttpResponse> r = client->RoundTrip(Post());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(201, r->status_code);
  EXPECT_EQ("created", r->body);
  EXPECT_EQ(std::vector<std::string>{"Bearer tok"},
            transport_->requests[1].headers.Values("Authorization"));
  EXPECT_EQ("publish-route", *transport_->requests[1].headers.Get("User-Agent"));

  // Errors of the transport pass through unchanged.
  transport_->answers.push_back(Error("dial tcp 127.0.0.1:6443: connect: connection refused"));
  r = client->RoundTrip(Post());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ("dial tcp 127.0.0.1:6443: connect: connection refused", r.error().text());
  EXPECT_EQ(1u, sys_.run_count());
}

TEST_F(ExecPluginTest, CertificateOnlyCredentialsAddNoHeader) {
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "", "", kPluginCertA, kPluginKeyA));
  std::shared_ptr<CredentialPlugin> plugin;
  auto client = Client(PluginSettings(), &plugin);
  Result<std::optional<http::ClientCertificate>> cert = plugin->ClientCertificateForHandshake();
  ASSERT_TRUE(cert.ok()) << cert.error().text();
  EXPECT_EQ((http::ClientCertificate{kPluginCertA, kPluginKeyA}), *cert);

  transport_->answers.push_back(Status(201));
  ASSERT_TRUE(client->RoundTrip(Post()).ok());
  EXPECT_FALSE(transport_->requests[0].headers.Has("Authorization"));
  EXPECT_EQ(1u, sys_.run_count());
}

TEST_F(ExecPluginTest, HandshakeGetsTheCredentialsOfTheCache) {
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "tok"));
  std::shared_ptr<CredentialPlugin> plugin;
  auto client = Client(PluginSettings(), &plugin);
  auto none = plugin->ClientCertificateForHandshake();
  ASSERT_TRUE(none.ok()) << none.error().text();
  EXPECT_EQ(std::nullopt, *none);

  ClientSettings failing = PluginSettings();
  failing.exec_provider->command = "/other/plugin";
  sys_.AnswerOutput("", 2);
  auto failed = (*registry_.Setup(failing))->ClientCertificateForHandshake();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("exec: executable /other/plugin failed with exit code 2", failed.error().text());
}

TEST_F(ExecPluginTest, CredentialFailureFailsTheRequest) {
  sys_.AnswerOutput("", 3);
  auto client = Client(PluginSettings());
  Result<http::HttpResponse> r = client->RoundTrip(Post());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ("getting credentials: exec: executable plugin failed with exit code 3",
            r.error().text());
  EXPECT_TRUE(transport_->requests.empty());
}

TEST_F(ExecPluginTest, RefusedCredentialsRunThePluginAgain) {
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "old"));
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "new"));
  auto client = Client(PluginSettings());
  transport_->answers.push_back(Status(401, "Unauthorized"));
  transport_->answers.push_back(Status(201));

  LogCapture log;
  Result<http::HttpResponse> r = client->RoundTrip(Post());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(401, r->status_code);
  EXPECT_EQ("Unauthorized", r->body);
  EXPECT_EQ(2u, sys_.run_count());  // at once, before the next request

  ASSERT_TRUE(client->RoundTrip(Post()).ok());
  EXPECT_EQ("Bearer new", *transport_->requests[1].headers.Get("Authorization"));
  EXPECT_EQ(2u, sys_.run_count());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(ExecPluginTest, FailedRerunIsLogged) {
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "old"));
  sys_.AnswerOutput("{\"token\":\"leak\"}", 1);
  auto client = Client(PluginSettings());
  transport_->answers.push_back(Status(401));

  LogCapture log;
  Result<http::HttpResponse> r = client->RoundTrip(Post());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(401, r->status_code);
  ASSERT_EQ(1u, log.lines.size());
  const std::string& line = log.lines[0];
  EXPECT_EQ('E', line[0]);
  const std::string tail =
      "] refreshing credentials: exec: executable plugin failed with exit "
      "code 1\n";
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
  EXPECT_NE(std::string::npos, line.find(" exec_plugin.cc:"));
}

TEST_F(ExecPluginTest, ConnectionCloserFollowsThePluginObject) {
  ClientSettings s = PluginSettings();
  std::shared_ptr<CredentialPlugin> plugin;
  auto client = Client(s, &plugin);
  int closed = 0;
  int replaced = 0;
  plugin->SetConnectionCloser([&] { ++replaced; });
  plugin->SetConnectionCloser([&] { ++closed; });  // replaces the first

  auto expired_cert = [&](const char* cert, const char* key) {
    sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "", "1970-01-01T00:00:01Z", cert, key));
  };
  expired_cert(kPluginCertA, kPluginKeyA);
  expired_cert(kPluginCertB, kPluginKeyB);
  expired_cert(kPluginCertA, kPluginKeyA);
  ASSERT_TRUE(plugin->ClientCertificateForHandshake().ok());
  ASSERT_TRUE(plugin->ClientCertificateForHandshake().ok());
  EXPECT_EQ(1, closed);
  client.reset();
  plugin.reset();  // its closer goes with it
  ASSERT_TRUE((*registry_.Setup(s))->ClientCertificateForHandshake().ok());
  EXPECT_EQ(1, closed);
  EXPECT_EQ(0, replaced);
  EXPECT_EQ(3u, sys_.run_count());
}

}  // namespace
}  // namespace pr::cluster
