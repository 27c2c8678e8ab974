#include "abort_message.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fake_system_test_util.h"
#include "base/log_capture_test_util.h"
#include "cluster/client_settings.h"
#include "cluster/settings/in_cluster.h"

namespace pr {
namespace {

// The second error has an empty line inside, which still gets its tab; the third ends in a break,
// so a line holding only a tab comes before the empty line.
TEST(AbortMessageTest, ErrorLinesAndTrace) {
  static const struct {
    const char* error;
    const char* path;
    const char* want;
  } kCases[] = {
      {"stat /k: no such file or directory", "/k",
       "panic: stat /k: no such file or directory\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"/k\"\n"},
      {"first\nsecond\n\nfourth", "",
       "panic: first\n\tsecond\n\t\n\tfourth\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"\"\n"},
      {"ends with a break\n", "",
       "panic: ends with a break\n\t\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"\"\n"},
      // The path is quoted, so a strange path cannot fake further lines.
      {"x", "/a \"b\"\n\x01",
       "panic: x\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"/a \\\"b\\\"\\n\\x01\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(FormatAbort(
                  c.error,
                  {.step = 4, .step_name = "load the client settings", .kubeconfig_path = c.path}),
              c.want);
  }
}

TEST(AbortMessageTest, WhereTheSettingsCameFrom) {
  const cluster::SettingsSource kubeconfig{.kubeconfig_file = "/home/u/prod.yaml",
                                           .context = "ci@prod",
                                           .cluster = "prod",
                                           .user = "ci",
                                           .server = "https://ci:***@api.prod:6443"};
  const cluster::SettingsSource in_pod{.in_cluster = true, .server = "https://[fd00::1]:443"};
  const cluster::SettingsSource fallback{
      .kubeconfig_file = "/empty", .in_cluster = true, .server = "https://10.0.0.1:443"};
  // Names are the file's own and may hold anything; quoted, they stay on their line.
  const cluster::SettingsSource odd{
      .kubeconfig_file = "/k", .context = "a\nb", .cluster = "", .user = "\x1b", .server = ""};
  const struct {
    const char* name;
    const char* path;
    const cluster::SettingsSource* source;
    const char* want;
  } kCases[] = {
      {"not loaded yet", "prod.yaml", nullptr, "kubeconfig path: \"prod.yaml\"\n"},
      {"kubeconfig", "prod.yaml", &kubeconfig,
       "kubeconfig path: \"prod.yaml\"\n"
       "kubeconfig file: \"/home/u/prod.yaml\"\n"
       "context: \"ci@prod\"\n"
       "cluster: \"prod\"\n"
       "server: \"https://ci:***@api.prod:6443\"\n"
       "user: \"ci\"\n"},
      {"in-cluster", "", &in_pod,
       "kubeconfig path: \"\"\n"
       "in-cluster server: \"https://[fd00::1]:443\"\n"},
      {"in-cluster after an empty kubeconfig", "/empty", &fallback,
       "kubeconfig path: \"/empty\"\n"
       "kubeconfig file: \"/empty\"\n"
       "in-cluster server: \"https://10.0.0.1:443\"\n"},
      {"odd names", "/k", &odd,
       "kubeconfig path: \"/k\"\n"
       "kubeconfig file: \"/k\"\n"
       "context: \"a\\nb\"\n"
       "cluster: \"\"\n"
       "server: \"\"\n"
       "user: \"\\x1b\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        FormatAbort("Unauthorized", {.step = 10,
                                     .step_name = "send the create call",
                                     .kubeconfig_path = c.path,
                                     .source = c.source}),
        std::string("panic: Unauthorized\n\nstep 10 (send the create call) failed\n") + c.want);
  }
}

// The trace of settings the loader gave, for kubeconfigs holding every kind of credential:
// the selection is named, and no secret is anywhere in the abort text.
TEST(AbortMessageTest, TheLoadersSourceShowsNoCredential) {
  static const struct {
    const char* user;
    const char* cluster;
    const char* want;  // the trace after the path line
  } kCases[] = {
      {"{token: tok-SECRET, client-certificate-data: Q0VSVA==, "
       "client-key-data: S0VZLVNFQ1JFVA==, auth-provider: {name: p, config: {k: cfg-SECRET}}}",
       "{server: 'https://ci:url-SECRET@api.test:6443/'}",
       "kubeconfig file: \"/work/kube/prod\"\ncontext: \"ci@prod\"\ncluster: \"prod\"\n"
       "server: \"https://ci:***@api.test:6443/\"\nuser: \"ci\"\n"},
      {"{username: ci, password: pw-SECRET}", "{server: 'https://:url-SECRET@api.test'}",
       "kubeconfig file: \"/work/kube/prod\"\ncontext: \"ci@prod\"\ncluster: \"prod\"\n"
       "server: \"https://:***@api.test\"\nuser: \"ci\"\n"},
      {"{tokenFile: token}", "{server: 'https://api.test', proxy-url: 'http://p:proxy-SECRET@p'}",
       "kubeconfig file: \"/work/kube/prod\"\ncontext: \"ci@prod\"\ncluster: \"prod\"\n"
       "server: \"https://api.test\"\nuser: \"ci\"\n"},
      {"{exec: {apiVersion: client.authentication.k8s.io/v1, command: plugin, "
       "interactiveMode: Never, env: [{name: T, value: env-SECRET}], args: [arg-SECRET]}}",
       "{server: 'https://api.test'}",
       "kubeconfig file: \"/work/kube/prod\"\ncontext: \"ci@prod\"\ncluster: \"prod\"\n"
       "server: \"https://api.test\"\nuser: \"ci\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.user);
    FakeSystem system;
    system.files["/work/kube/token"] = "file-SECRET\n";
    system.files["/work/kube/prod"] =
        std::string(
            "current-context: ci@prod\n"
            "contexts: [{name: ci@prod, context: {cluster: prod, user: ci}}]\n"
            "users: [{name: ci, user: ") +
        c.user + "}]\nclusters: [{name: prod, cluster: " + c.cluster + "}]\n";
    cluster::SettingsSource source;
    auto settings = cluster::LoadClientSettings("kube/prod", system, &source);
    ASSERT_TRUE(settings.ok()) << settings.error().text();
    const std::string text = FormatAbort("Unauthorized", {.step = 10,
                                                          .step_name = "send the create call",
                                                          .kubeconfig_path = "kube/prod",
                                                          .source = &source});
    EXPECT_EQ(text, std::string("panic: Unauthorized\n\nstep 10 (send the create call) failed\n"
                                "kubeconfig path: \"kube/prod\"\n") +
                        c.want);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
  }
}

TEST(AbortMessageTest, TheLoadersSourceInAPod) {
  const LogCapture log;  // the warnings of the road without a path, the missing CA file
  FakeSystem system;
  system.SetEnv("KUBERNETES_SERVICE_HOST", "fd00::1");
  system.SetEnv("KUBERNETES_SERVICE_PORT", "443");
  system.files[cluster::kServiceAccountTokenPath] = "pod-SECRET\n";
  system.files["/work/empty"] = "";
  for (const std::string path : {"", "empty"}) {
    SCOPED_TRACE(path);
    cluster::SettingsSource source;
    ASSERT_TRUE(cluster::LoadClientSettings(path, system, &source).ok());
    const std::string text =
        FormatAbort("Unauthorized",
                    {.step = 10, .step_name = "send", .kubeconfig_path = path, .source = &source});
    EXPECT_EQ(text, "panic: Unauthorized\n\nstep 10 (send) failed\nkubeconfig path: \"" + path +
                        "\"\n" + (path.empty() ? "" : "kubeconfig file: \"/work/empty\"\n") +
                        "in-cluster server: \"https://[fd00::1]:443\"\n");
  }
}

}  // namespace
}  // namespace pr
