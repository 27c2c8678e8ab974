#include "cluster/credential_plugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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
  auto plugin = SetupCredentialPlugin(s);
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

}  // namespace
}  // namespace pr::cluster
