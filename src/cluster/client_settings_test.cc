// LoadClientSettings as a whole, in memory: kubeconfig files, a service account and the
// environment in a fake system.
#include "cluster/client_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/fake_system_test_util.h"
#include "base/json_writer.h"
#include "base/log.h"
#include "cluster/settings/in_cluster.h"
#include "http/tls_fixtures_test_util.h"

namespace pr::cluster {
namespace {

// Runs the loader against an in-memory system and gathers its log lines in log_, so a test can
// check settings, error text and log together. GoogleTest makes a new fixture for each test, so
// nothing carries over between tests; within one test files, variables and log lines stay, which
// several tests use to change one thing and load again.
class ClientSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogSinkForTesting([this](std::string_view line) { log_.emplace_back(line); });
  }
  // The sink captures this, so it must go before the fixture does; a line logged later would
  // otherwise be appended to a destroyed log_.
  void TearDown() override { SetLogSinkForTesting(nullptr); }

  // A pod: the service address and a token file (and a CA file when `ca` is not null).
  void EnterPod(const std::string& host, const char* ca) {
    system_.SetEnv("KUBERNETES_SERVICE_HOST", host);
    system_.SetEnv("KUBERNETES_SERVICE_PORT", "443");
    system_.files[kServiceAccountTokenPath] = "pod-token\n";
    // Removes the CA file of an earlier call, so that a null ca means a pod without one however
    // often this runs in a test.
    system_.files.erase(kServiceAccountCaPath);
    if (ca != nullptr) system_.files[kServiceAccountCaPath] = ca;
  }

  static std::string TokenPath() { return kServiceAccountTokenPath; }
  static std::string CaPath() { return kServiceAccountCaPath; }

  Result<ClientSettings> Load(const std::string& path) { return LoadClientSettings(path, system_); }

  // Writes `content` to `name` in the kubeconfig directory; gives the path.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = std::string(kDir) + "/" + name;
    system_.files[path] = content;
    return path;
  }

  // A kubeconfig whose one context selects user "u" and cluster "c".
  std::string Kubeconfig(const std::string& user, const std::string& cluster) {
    // The arguments are YAML flow mappings pasted in as they stand, such as "{token: t}". Each
    // call overwrites the same file, so a test loads the returned path before it calls this again.
    return Write("config",
                 "current-context: ctx\n"
                 "contexts: [{name: ctx, context: {user: u, cluster: c}}]\n"
                 "users: [{name: u, user: " +
                     user +
                     "}]\n"
                     "clusters: [{name: c, cluster: " +
                     cluster + "}]\n");
  }

  // Whole log lines with the given severity letter and message, from this file's sources.
  static std::string LinePattern(char severity, const std::string& file) {
    // Matches the header of a line, such as "W0102 15:04:05.000006 12 client_settings.cc:64] ",
    // and stops before the message. The file name goes in as a regular expression, so its dot must
    // come escaped.
    return std::string("^") + severity + R"(\d{4} \d\d:\d\d:\d\d\.\d{6} +\d+ )" + file +
           R"(:\d+\] )";
  }
  void ExpectLog(const std::vector<std::pair<char, std::string>>& want) {
    // A failed ASSERT leaves this helper but not the test that called it. Here it keeps the loop
    // from reading past the end of log_ when fewer lines came than expected.
    ASSERT_EQ(want.size(), log_.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(log_[i]);
      const std::string file = want[i].first == 'W' ? "client_settings\\.cc" : "in_cluster\\.cc";
      std::smatch m;
      ASSERT_TRUE(std::regex_search(log_[i], m, std::regex(LinePattern(want[i].first, file))));
      EXPECT_EQ(want[i].second + "\n", m.suffix().str());
    }
  }

  static constexpr char kDir[] = "/home/u/.kube";
  FakeSystem system_;
  std::vector<std::string> log_;
};

constexpr char kNoFlagsWarning[] =
    "Neither --kubeconfig nor --master was specified.  Using the inClusterConfig.  This might "
    "not work.";
constexpr char kNoConfiguration[] =
    "invalid configuration: no configuration has been provided, try setting KUBERNETES_MASTER "
    "environment variable";
// Seen in two places: as the tail of the loader's fallback warning, and as the whole error when
// InClusterSettings is called directly.
constexpr char kNotInCluster[] =
    "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and "
    "KUBERNETES_SERVICE_PORT must be defined";

TEST_F(ClientSettingsTest, HttpsServerCarriesCredentialsAndTlsValues) {
  // The inline token wins over tokenFile: /not/read does not exist in the fake system, yet the
  // load succeeds and only its path is passed on. The data fields are base64 and arrive decoded,
  // so Q0VSVA== becomes CERT.
  auto s = Load(Kubeconfig(
      "{token: tok, tokenFile: /not/read, client-certificate-data: Q0VSVA==, "
      "client-key-data: S0VZ, as: alice, as-groups: [g], auth-provider: {name: p}}",
      "{server: https://10.0.0.1:6443, certificate-authority-data: Q0E=, tls-server-name: api, "
      "insecure-skip-tls-verify: true, disable-compression: true, proxy-url: socks5://p:1080}"));
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("https://10.0.0.1:6443", s->host);
  EXPECT_EQ("tok", s->bearer_token);
  EXPECT_EQ("/not/read", s->bearer_token_file);
  EXPECT_EQ("CERT", s->tls.cert_data);
  EXPECT_EQ("KEY", s->tls.key_data);
  EXPECT_EQ("CA", s->tls.ca_data);
  EXPECT_EQ("api", s->tls.server_name);
  EXPECT_TRUE(s->tls.insecure);
  EXPECT_TRUE(s->disable_compression);
  EXPECT_EQ("socks5://p:1080", s->proxy_url);
  EXPECT_EQ("alice", s->impersonate.user_name);
  EXPECT_EQ(std::vector<std::string>{"g"}, s->impersonate.groups);
  ASSERT_TRUE(s->auth_provider);
  EXPECT_EQ("p", s->auth_provider->name);
  EXPECT_FALSE(s->exec_provider);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ClientSettingsTest, NonHttpsServersGetNoCredentialsOrTls) {
  const std::string user =
      "{token: tok, client-certificate-data: Q0VSVA==, client-key-data: S0VZ, as: alice, "
      "exec: {command: p, apiVersion: client.authentication.k8s.io/v1beta1}}";
  // A server without a scheme counts as not https, even with port 6443, and host keeps the text as
  // written. The token, certificate data, exec entry and even the insecure flag are dropped
  // without an error.
  for (const std::string server : {"http://10.0.0.1:8080", "10.0.0.1:6443", "localhost:6443"}) {
    SCOPED_TRACE(server);
    auto s =
        Load(Kubeconfig(user, "{server: \"" + server +
                                  "\", certificate-authority-data: Q0E=, "
                                  "insecure-skip-tls-verify: true, disable-compression: true}"));
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(server, s->host);
    EXPECT_EQ("", s->bearer_token);
    EXPECT_EQ("", s->tls.cert_data);
    EXPECT_EQ("", s->tls.ca_data);
    EXPECT_FALSE(s->tls.insecure);
    EXPECT_FALSE(s->exec_provider);
    // Impersonation and the compression switch do not depend on the scheme.
    EXPECT_EQ("alice", s->impersonate.user_name);
    EXPECT_TRUE(s->disable_compression);
  }
}

TEST_F(ClientSettingsTest, TokenFileIsReadUntrimmed) {
  const std::string token = Write("token", "  file-token\n");
  auto s = Load(Kubeconfig("{tokenFile: " + token + "}", "{server: https://s}"));
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("  file-token\n", s->bearer_token);
  EXPECT_EQ(token, s->bearer_token_file);

  // The missing token file is not among the validation findings: the error is the bare open error,
  // without the "invalid configuration:" that the loader puts before findings.
  const std::string missing = std::string(kDir) + "/none";
  s = Load(Kubeconfig("{tokenFile: " + missing + "}", "{server: https://s}"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ("open " + missing + ": no such file or directory", s.error().text());
}

TEST_F(ClientSettingsTest, Impersonation) {
  auto s =
      Load(Kubeconfig("{as: alice, as-uid: \"7\", as-groups: [a, b], "
                      "as-user-extra: {scopes: [x, y], team: [z]}}",
                      "{server: http://s}"));
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("alice", s->impersonate.user_name);
  EXPECT_EQ("7", s->impersonate.uid);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), s->impersonate.groups);
  EXPECT_EQ(
      (std::map<std::string, std::vector<std::string>>{{"scopes", {"x", "y"}}, {"team", {"z"}}}),
      s->impersonate.extra);
}

TEST_F(ClientSettingsTest, ExecProviderWithCleanedHintAndClusterConfig) {
  // The command has a "/" in it, so it is resolved against the kubeconfig's directory, and the
  // leading ./ is dropped. No interactive mode is given, so IfAvailable is the default. Of the two
  // extensions only the one named client.authentication.k8s.io/exec becomes config.
  auto s = Load(
      Kubeconfig("{exec: {command: ./bin/plugin, apiVersion: client.authentication.k8s.io/v1beta1, "
                 "installHint: \"run \\e[1mmake\\e[0m\\tnow\\u200B\\nok \\u00e9\\u2028\"}}",
                 "{server: https://s, extensions: [{name: other, extension: 1}, "
                 "{name: client.authentication.k8s.io/exec, extension: {audience: a}}]}"));
  ASSERT_TRUE(s.ok()) << s.error().text();
  ASSERT_TRUE(s->exec_provider);
  EXPECT_EQ(std::string(kDir) + "/bin/plugin", s->exec_provider->command);
  EXPECT_EQ("IfAvailable", s->exec_provider->interactive_mode);
  // Escape (U+001B) and the zero width space (U+200B) are replaced by their U+ forms, while tab,
  // newline, the accented letter and the line separator U+2028 stay as they are.
  EXPECT_EQ("run U+001B[1mmakeU+001B[0m\tnowU+200B\nok \xC3\xA9\xE2\x80\xA8",
            s->exec_provider->install_hint);
  ASSERT_TRUE(s->exec_provider->config);
  EXPECT_EQ(R"({"audience":"a"})", WriteJsonCompact(*s->exec_provider->config));
}

// A relative kubeconfig path is read against the working directory, its file references are
// resolved next to it, and validation opens those files through the system.
TEST_F(ClientSettingsTest, RelativePathsAndTheFilesTheyName) {
  system_.working_directory = "/work";
  system_.files["/work/conf/config"] =
      "current-context: ctx\n"
      "contexts: [{name: ctx, context: {user: u, cluster: c}}]\n"
      "users: [{name: u, user: {client-certificate: c.crt, client-key: ../k.key}}]\n"
      "clusters: [{name: c, cluster: {server: https://s, certificate-authority: ca.crt}}]\n";
  system_.files["/work/conf/c.crt"] = "";
  system_.files["/work/k.key"] = "";
  system_.files["/work/conf/ca.crt"] = "";
  auto s = Load("conf/config");
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("/work/conf/c.crt", s->tls.cert_file);
  EXPECT_EQ("/work/k.key", s->tls.key_file);
  EXPECT_EQ("/work/conf/ca.crt", s->tls.ca_file);
  EXPECT_EQ((std::vector<std::string>{"conf/config"}), system_.reads)
      << "validation opens the referenced files but reads none";

  // Two faults at once show that validation goes on after the first: the findings come in one
  // bracketed list, the user's before the cluster's.
  system_.open_errors["/work/conf/ca.crt"] = EACCES;
  system_.files.erase("/work/k.key");
  s = Load("conf/config");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      "invalid configuration: [unable to read client-key /work/k.key for u due to open "
      "/work/k.key: no such file or directory, unable to read certificate-authority "
      "/work/conf/ca.crt for c due to open /work/conf/ca.crt: permission denied]",
      s.error().text());

  // The two file faults are still in place, but the error names only the working directory: the
  // load fails before validation is reached.
  system_.getwd_errno = ENOENT;
  s = Load("conf/config");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      "could not determine the absolute path of config file conf/config: getwd: no such file or "
      "directory",
      s.error().text());
}

TEST_F(ClientSettingsTest, ServerPathKeptQueryDropped) {
  // In /p/?a=b#frag the fragment is dropped together with the query before it; in /p#frag there is
  // no query to cut at, so the fragment stays and its "#" is written as %23.
  const struct {
    std::string server, host;
  } cases[] = {
      {"https://10.0.0.1:8443/prefix?x=1", "https://10.0.0.1:8443/prefix"},
      {"https://h/p/?a=b#frag", "https://h/p/"},
      {"https://h/p#frag", "https://h/p%23frag"},  // "#" belongs to the path of a request target
      {"https://h/?x=1", "https://h/?x=1"},        // no path longer than "/": left alone
      {"https://h:6443", "https://h:6443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    auto s = Load(Kubeconfig("{}", "{server: \"" + c.server + "\"}"));
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(c.host, s->host);
  }
}

TEST_F(ClientSettingsTest, InvalidConfiguration) {
  // Both findings are reported together, the user's first. With two findings the loader never asks
  // whether it runs in a pod.
  auto s = Load(Kubeconfig("{token: t, username: u}", "{}"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      "invalid configuration: [more than one authentication method found for u; found [token "
      "basicAuth], only one is allowed, no server found for cluster \"c\"]",
      s.error().text());

  // A current-context that names no entry also gives two findings, and so ends here instead of in
  // the message for no configuration.
  s = Load(Write("missing-context", "current-context: gone\n"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(
      "invalid configuration: [context was not found for specified context: gone, cluster has no "
      "server defined]",
      s.error().text());
}

// The source names the selection as named (a user without entry too), the file made absolute,
// and is left alone by a failed load.
TEST_F(ClientSettingsTest, SourceOfTheSettings) {
  system_.working_directory = "/home";
  Write("config",
        "current-context: ctx\n"
        "contexts: [{name: ctx, context: {user: nobody, cluster: c}}]\n"
        "clusters: [{name: c, cluster: {server: 'https://u:pw@10.0.0.1:6443'}}]\n");
  SettingsSource source;
  ASSERT_TRUE(LoadClientSettings("u/.kube/config", system_, &source).ok());
  EXPECT_EQ("/home/u/.kube/config", source.kubeconfig_file);
  EXPECT_FALSE(source.in_cluster);
  EXPECT_EQ("ctx", source.context);
  EXPECT_EQ("c", source.cluster);
  EXPECT_EQ("nobody", source.user);
  EXPECT_EQ("https://u:***@10.0.0.1:6443", source.server);

  const SettingsSource before = source;
  ASSERT_FALSE(LoadClientSettings(Write("bad", "current-context: gone\n"), system_, &source).ok());
  EXPECT_EQ(before.kubeconfig_file, source.kubeconfig_file);
  EXPECT_EQ(before.server, source.server);
}

TEST_F(ClientSettingsTest, NoConfigurationOutsideAPod) {
  // Three documents that leave the missing server as the only finding: an empty one, a cluster
  // that no context selects, and a context whose cluster and user do not exist. The last differs
  // from a missing context, which adds a finding of its own.
  for (const std::string content :
       {"", "clusters: [{name: c, cluster: {server: https://s}}]\n",
        "current-context: x\ncontexts: [{name: x, context: {cluster: gone, user: nobody}}]\n"}) {
    SCOPED_TRACE(content);
    auto s = Load(Write("config", content));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(kNoConfiguration, s.error().text());
  }
  // A pod without token file is no pod to the loader.
  system_.SetEnv("KUBERNETES_SERVICE_HOST", "10.96.0.1");
  system_.SetEnv("KUBERNETES_SERVICE_PORT", "443");
  auto s = Load(Write("config", ""));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kNoConfiguration, s.error().text());
  EXPECT_TRUE(log_.empty());
}

TEST_F(ClientSettingsTest, NoConfigurationInsideAPodUsesTheServiceAccount) {
  // The document is empty, so the loader turns to the service account after validation. Its
  // verbose line at level 4 does not show up in log_, which stays empty.
  EnterPod("10.96.0.1", http::fixtures::kCaPem);
  auto s = Load(Write("config", ""));
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("https://10.96.0.1:443", s->host);
  EXPECT_EQ("pod-token\n", s->bearer_token);
  EXPECT_TRUE(log_.empty());

  // A token path that is a directory makes the pod impossible.
  system_.files.erase(kServiceAccountTokenPath);
  system_.directories.insert(kServiceAccountTokenPath);
  s = Load(Write("config", ""));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kNoConfiguration, s.error().text());
}

TEST_F(ClientSettingsTest, NoPathOutsideAPod) {
  // The in-cluster attempt fails and is logged as a warning, then the empty document leads to the
  // final error. The returned error therefore speaks of no configuration, and the in-cluster cause
  // appears only in the log.
  auto s = Load("");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kNoConfiguration, s.error().text());
  ExpectLog({{'W', kNoFlagsWarning},
             {'W', std::string("error creating inClusterConfig, falling back to default config: ") +
                       kNotInCluster}});
}

TEST_F(ClientSettingsTest, NoPathInsideAPod) {
  // A pod without its CA file still loads: ca_file stays empty and the problem is only logged, as
  // an error line.
  EnterPod("10.96.0.1", nullptr);
  auto s = Load("");
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ("https://10.96.0.1:443", s->host);
  EXPECT_EQ("pod-token\n", s->bearer_token);
  EXPECT_EQ(TokenPath(), s->bearer_token_file);
  EXPECT_EQ("", s->tls.ca_file);
  ExpectLog({{'W', kNoFlagsWarning},
             {'E', "Expected to load root CA config from " + CaPath() + ", but got err: open " +
                       CaPath() + ": no such file or directory"}});
}

TEST_F(ClientSettingsTest, NoPathInsideAPodWithUnreadableToken) {
  system_.SetEnv("KUBERNETES_SERVICE_HOST", "10.96.0.1");
  system_.SetEnv("KUBERNETES_SERVICE_PORT", "443");
  system_.directories.insert(kServiceAccountTokenPath);
  auto s = Load("");
  ASSERT_FALSE(s.ok());
  // The directory fails the in-cluster attempt, and is no possible pod afterwards either.
  EXPECT_EQ(kNoConfiguration, s.error().text());
  ExpectLog({{'W', kNoFlagsWarning},
             {'W', "error creating inClusterConfig, falling back to default config: read " +
                       TokenPath() + ": is a directory"}});
}

TEST_F(ClientSettingsTest, InClusterSettings) {
  // Calls the in-cluster code directly, without the loader, so no warning about missing flags
  // comes first. An IPv6 host is put in brackets before the port. A CA file that holds a key but
  // no certificate is dropped from the settings with an error line, and the call still succeeds.
  const struct {
    std::string name;
    std::string host;
    const char* ca;
    std::string want_host;
    bool ca_kept;
    std::string error_log;  // without the prefix naming the CA path
  } cases[] = {
      {"valid CA", "10.96.0.1", http::fixtures::kCaPem, "https://10.96.0.1:443", true, ""},
      {"IPv6 host", "fd00::1", http::fixtures::kCaPem, "https://[fd00::1]:443", true, ""},
      {"CA without certificate", "10.96.0.1", http::fixtures::kClientKeyPem,
       "https://10.96.0.1:443", false,
       "error creating pool from %CA%: data does not contain any valid RSA or ECDSA "
       "certificates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines gathered in the previous case would otherwise count in this one's check.
    log_.clear();
    EnterPod(c.host, c.ca);
    auto s = InClusterSettings(system_);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(c.want_host, s->host);
    EXPECT_EQ("pod-token\n", s->bearer_token);
    EXPECT_EQ(TokenPath(), s->bearer_token_file);
    EXPECT_EQ(c.ca_kept ? CaPath() : "", s->tls.ca_file);
    EXPECT_EQ("", s->username);
    EXPECT_TRUE(s->impersonate.empty());
    if (c.error_log.empty()) {
      EXPECT_TRUE(log_.empty());
    } else {
      std::string text = c.error_log;
      text.replace(text.find("%CA%"), 4, CaPath());
      ExpectLog(
          {{'E', "Expected to load root CA config from " + CaPath() + ", but got err: " + text}});
    }
  }
}

TEST_F(ClientSettingsTest, InClusterFailures) {
  // Each step removes one obstacle and meets the next: no variables, then a port that is set but
  // empty and counts as missing, then the absent token file.
  auto s = InClusterSettings(system_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kNotInCluster, s.error().text());
  system_.SetEnv("KUBERNETES_SERVICE_HOST", "10.96.0.1");
  system_.SetEnv("KUBERNETES_SERVICE_PORT", "");
  s = InClusterSettings(system_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(kNotInCluster, s.error().text());
  system_.SetEnv("KUBERNETES_SERVICE_PORT", "443");
  s = InClusterSettings(system_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ("open " + TokenPath() + ": no such file or directory", s.error().text());
}

}  // namespace
}  // namespace pr::cluster
