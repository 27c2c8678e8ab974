#include "cluster/credential_plugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "base/fake_system_test_util.h"
#include "base/real_system.h"
#include "base/temp_dir_test_util.h"
#include "cluster/credentials/exec_credential.h"
#include "cluster/credentials/exec_fakes_test_util.h"

namespace pr::cluster {
namespace {

TEST(AuthProviderErrorTest, NamesTheProvider) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"gcp", "no Auth Provider found for name \"gcp\""},
      {"", "no Auth Provider found for name \"\""},
      {"a\"b\x1b", "no Auth Provider found for name \"a\\\"b\\x1b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, AuthProviderError(AuthProvider{c.name, {{"k", "v"}}}).text());
  }
}

// The real process road: the command runs with its arguments, the env items and
// KUBERNETES_EXEC_INFO, and its token reaches the request.
TEST(SetupCredentialPluginTest, RunsTheRealPlugin) {
  TempDir dir;
  const std::string script = dir.Write(
      "plugin",
      "#!/bin/sh\n"
      "printf '%s|%s|%s' \"$1\" \"$GREETING\" \"$KUBERNETES_EXEC_INFO\" > \"$0.seen\"\n"
      "printf '{\"kind\":\"ExecCredential\",\"apiVersion\":"
      "\"client.authentication.k8s.io/v1beta1\",\"status\":{\"token\":\"real-token\"}}'\n",
      0755);

  ClientSettings s;
  s.host = "https://127.0.0.1:1";
  ExecProvider p;
  p.command = script;
  p.args = {"first arg"};
  p.env = {{"GREETING", "hello"}};
  p.api_version = kExecApiVersionV1Beta1;
  p.interactive_mode = "IfAvailable";
  p.provide_cluster_info = true;
  s.exec_provider = p;
  s.tls.ca_data = "ca";
  std::unique_ptr<System> system = NewRealSystem();
  auto plugin = SetupCredentialPlugin(s, *system);
  ASSERT_TRUE(plugin.ok()) << plugin.error().text();
  ASSERT_NE(nullptr, *plugin);

  auto transport = std::make_unique<PluginTestTransport>();
  PluginTestTransport* seen = transport.get();
  http::HttpResponse created;
  created.status_code = 201;
  transport->answers.push_back(created);
  auto client = (*plugin)->Wrap(std::move(transport));
  http::HttpRequest request;
  request.method = "POST";
  request.url = "https://127.0.0.1:1/apis";
  Result<http::HttpResponse> r = client->RoundTrip(request);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ("Bearer real-token", *seen->requests.at(0).headers.Get("Authorization"));

  std::ifstream in(script + ".seen");
  std::stringstream text;
  text << in.rdbuf();
  // The test's standard input is no terminal under ctest, but may be one when run by hand.
  const std::string interactive = isatty(0) ? "true" : "false";
  EXPECT_EQ(
      "first arg|hello|"
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
      R"("spec":{"cluster":{"server":"https://127.0.0.1:1",)"
      R"("certificate-authority-data":"Y2E="},"interactive":)" +
          interactive + "}}\n",
      text.str());
}

// Settings naming a bare "plugin" command, found through PATH on a machine of InstallPlugin.
ClientSettings BarePluginSettings() {
  ClientSettings s;
  s.host = "https://10.0.0.1:6443";
  ExecProvider p;
  p.command = "plugin";
  p.args = {"get-token"};
  p.env = {{"HOME", "/plugin-home"}};
  p.api_version = kExecApiVersionV1;
  p.interactive_mode = "Never";
  s.exec_provider = p;
  return s;
}

// The token that a request through `plugin` carries, or the request's error.
std::string TokenSent(CredentialPlugin& plugin) {
  auto transport = std::make_unique<PluginTestTransport>();
  PluginTestTransport* seen = transport.get();
  http::HttpResponse ok;
  ok.status_code = 200;
  transport->answers.push_back(ok);
  auto client = plugin.Wrap(std::move(transport));
  Result<http::HttpResponse> r = client->RoundTrip(http::HttpRequest{});
  if (!r.ok()) return "error: " + r.error().text();
  const std::string* auth = seen->requests.at(0).headers.Get("Authorization");
  return auth != nullptr ? *auth : "(none)";
}

// The same road in memory: the program is found and run through the system, and its
// credentials expire on the system's wall clock.
TEST(SetupCredentialPluginTest, RunsThePluginThroughTheSystem) {
  FakeSystem system;
  InstallPlugin(system);
  const std::string expiry = "2030-01-01T01:00:00Z";
  system.wall_now = std::chrono::sys_days(std::chrono::year(2030) / 1 / 1);
  system.AnswerOutput(ExecAnswer(kExecApiVersionV1, "first", expiry));
  system.AnswerOutput(ExecAnswer(kExecApiVersionV1, "second"));

  auto plugin = SetupCredentialPlugin(BarePluginSettings(), system);
  ASSERT_TRUE(plugin.ok()) << plugin.error().text();
  ASSERT_NE(nullptr, *plugin);
  EXPECT_EQ(0u, system.run_count()) << "setting up runs nothing";
  EXPECT_EQ("Bearer first", TokenSent(**plugin));
  system.Advance(std::chrono::minutes(59));
  EXPECT_EQ("Bearer first", TokenSent(**plugin));
  system.Advance(std::chrono::minutes(1));
  EXPECT_EQ("Bearer second", TokenSent(**plugin));

  ASSERT_EQ(2u, system.runs.size());
  const ProcessSpec& run = system.runs[0];
  EXPECT_EQ("/usr/bin/plugin", run.path);
  EXPECT_EQ((std::vector<std::string>{"plugin", "get-token"}), run.argv);
  EXPECT_FALSE(run.pass_stdin);
  EXPECT_EQ(
      (std::vector<std::string>{"PATH=/opt/none:/usr/bin", "HOME=/plugin-home",
                                R"(KUBERNETES_EXEC_INFO={"kind":"ExecCredential","apiVersion":)"
                                R"("client.authentication.k8s.io/v1","spec":{"interactive":false}})"
                                "\n"}),
      run.env);
}

// One plugin state per entry within a system, shared by every HTTP client made with it; another
// system (another process) has states of its own.
TEST(SetupCredentialPluginTest, StatesArePerSystem) {
  FakeSystem system;
  InstallPlugin(system);
  system.AnswerOutput(ExecAnswer(kExecApiVersionV1, "shared"));
  auto first = SetupCredentialPlugin(BarePluginSettings(), system);
  auto second = SetupCredentialPlugin(BarePluginSettings(), system);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second) << "each HTTP client gets a plugin of its own";
  EXPECT_EQ("Bearer shared", TokenSent(**first));
  EXPECT_EQ("Bearer shared", TokenSent(**second));
  EXPECT_EQ(1u, system.run_count()) << "the second client uses the cached credentials";

  FakeSystem other;
  InstallPlugin(other);
  other.AnswerOutput(ExecAnswer(kExecApiVersionV1, "other"));
  auto elsewhere = SetupCredentialPlugin(BarePluginSettings(), other);
  ASSERT_TRUE(elsewhere.ok());
  EXPECT_EQ("Bearer other", TokenSent(**elsewhere));
  EXPECT_EQ(1u, other.run_count());

  // A command that the PATH search does not find fails the request with the hint.
  FakeSystem bare;
  auto missing = SetupCredentialPlugin(BarePluginSettings(), bare);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(0u, TokenSent(**missing).rfind("error: getting credentials: exec: executable plugin "
                                           "not found\n\n",
                                           0));
  EXPECT_EQ(0u, bare.run_count());
}

}  // namespace
}  // namespace pr::cluster
