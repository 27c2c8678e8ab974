/*
 * Checks which kubeconfig entries get selected and which problems are reported for them, down to
 * exact text and order. The table cases travel one path: YAML is decoded, SelectEntries follows
 * the current context to a user and a cluster, and ValidateSelection turns the selection into
 * errors whose texts are compared as a list. Certificate, key and CA paths are looked up in one
 * shared fake file system, so a path's presence there decides between success and a read error.
 * The joining of findings is tested apart, on errors made by hand.
 */
#include "cluster/settings/kubeconfig_validate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fake_system_test_util.h"
#include "cluster/settings/kubeconfig_decode.h"

namespace pr::cluster {
namespace {

// Keeps order and repeats, so a comparison with an expected list also fails when findings are
// swapped, doubled or dropped.
std::vector<std::string> Texts(const std::vector<Error>& findings) {
  std::vector<std::string> texts;
  for (const Error& f : findings) texts.push_back(f.text());
  return texts;
}

// The files that the findings tests refer to: one readable file, /pem/file.pem.
FakeSystem& Files() {
  // Built on the first call and kept for the whole run, so the tests share one instance. A case
  // that changed its files could change the outcome of cases run after it.
  static FakeSystem* const files = [] {
    auto* system = new FakeSystem;
    system->files["/pem/file.pem"] = "x";
    return system;
  }();
  return *files;
}

// The findings for a document whose current context "ctx" names user "u" and cluster "c".
std::vector<std::string> FindingsFor(const std::string& user, const std::string& cluster) {
  // Both arguments are pasted in as YAML flow mappings. An empty string leaves the whole section
  // out, so the context points at a name without an entry. That differs from an entry lacking a
  // server: the first gives "cluster has no server defined", the second "no server found for
  // cluster "c"".
  std::string yaml =
      "current-context: ctx\ncontexts: [{name: ctx, context: {user: u, cluster: c}}]\n";
  if (!user.empty()) yaml += "users: [{name: u, user: " + user + "}]\n";
  if (!cluster.empty()) yaml += "clusters: [{name: c, cluster: " + cluster + "}]\n";
  auto config = DecodeKubeconfig(yaml);
  EXPECT_TRUE(config.ok()) << config.error().text();
  return Texts(ValidateSelection(SelectEntries(*config), Files()));
}

TEST(SelectEntriesTest, FollowsTheCurrentContext) {
  Kubeconfig config;
  config.current_context = "ctx";
  // The entry that must not be chosen comes first, so simply taking the first context would give
  // u2 and c2. The initializer puts the cluster name before the user name.
  config.contexts.push_back({"other", {"c2", "u2", "", {}, ""}});
  config.contexts.push_back({"ctx", {"c", "u", "", {}, ""}});
  config.users.push_back({"u", {}});
  config.users[0].entry.token = "t";
  config.clusters.push_back({"c", {}});
  config.clusters[0].entry.server = "https://s";
  Selection s = SelectEntries(config);
  EXPECT_TRUE(s.context_found);
  EXPECT_EQ("u", s.user_name);
  EXPECT_EQ("t", s.user.token);
  EXPECT_EQ("c", s.cluster_name);
  EXPECT_TRUE(s.cluster_found);
  EXPECT_EQ("https://s", s.cluster.server);

  // No current-context: the entry with the empty name is the context, if there is one.
  config.current_context = "";
  // This context names cluster c but no user. The user name is then empty and matches none of the
  // users, while the cluster is still found.
  config.contexts.push_back({"", {"c", "", "", {}, ""}});
  s = SelectEntries(config);
  EXPECT_TRUE(s.context_found);
  EXPECT_EQ("", s.user_name);
  EXPECT_TRUE(s.cluster_found);
}

TEST(ValidateSelectionTest, Findings) {
  const std::string readable = "/pem/file.pem";
  // Not among the files of the fake system, so opening it fails. A certificate and a key at this
  // path are both reported, as the first read error does not end the checks.
  const std::string missing = "/pem/missing.pem";
  const std::string ok_cluster = "{server: https://s}";
  // Some rows pin the limits of a check: a key without a certificate gives no finding although its
  // file is missing, and two of the three env items lack a name, so that finding appears twice.
  // The last row breaks user and cluster at once to show that user findings come before cluster
  // findings.
  const struct {
    std::string name, user, cluster;
    std::vector<std::string> findings;
  } cases[] = {
      {"valid", "{token: t}", ok_cluster, {}},
      {"no cluster entry", "{token: t}", "", {"cluster has no server defined"}},
      {"empty server",
       "",
       "{insecure-skip-tls-verify: true}",
       {R"(no server found for cluster "c")"}},
      {"token and basic auth",
       "{token: t, username: x}",
       ok_cluster,
       {"more than one authentication method found for u; found [token basicAuth], only one is "
        "allowed"}},
      {"password alone counts as basic auth",
       "{token: t, password: x}",
       ok_cluster,
       {"more than one authentication method found for u; found [token basicAuth], only one is "
        "allowed"}},
      {"client certificate file and data",
       "{client-certificate: " + readable + ", client-certificate-data: Q0VSVA==, client-key: " +
           readable + ", client-key-data: S0VZ}",
       ok_cluster,
       {"client-cert-data and client-cert are both specified for u. client-cert-data will "
        "override.",
        "client-key-data and client-key are both specified for u; client-key-data will override"}},
      {"certificate without key",
       "{client-certificate-data: Q0VSVA==}",
       ok_cluster,
       {"client-key-data or client-key must be specified for u to use the clientCert "
        "authentication method."}},
      {"unreadable certificate and key",
       "{client-certificate: " + missing + ", client-key: " + missing + "}",
       ok_cluster,
       {"unable to read client-cert " + missing + " for u due to open " + missing +
            ": no such file or directory",
        "unable to read client-key " + missing + " for u due to open " + missing +
            ": no such file or directory"}},
      {"key alone is ignored", "{client-key: " + missing + "}", ok_cluster, {}},
      {"exec faults",
       "{auth-provider: {name: p}, exec: {env: [{value: a}, {name: N}, {}]}}",
       ok_cluster,
       {"authProvider cannot be provided in combination with an exec plugin for u",
        "command must be specified for u to use exec authentication plugin",
        "apiVersion must be specified for u to use exec authentication plugin",
        "env variable name must be specified for u to use exec authentication plugin",
        "env variable name must be specified for u to use exec authentication plugin",
        "interactiveMode must be specified for u to use exec authentication plugin"}},
      {"exec with v1 and no mode",
       "{exec: {command: p, apiVersion: client.authentication.k8s.io/v1}}",
       ok_cluster,
       {"interactiveMode must be specified for u to use exec authentication plugin"}},
      {"exec with an unknown mode",
       "{exec: {command: p, apiVersion: client.authentication.k8s.io/v1, interactiveMode: "
       "sometimes}}",
       ok_cluster,
       {R"(invalid interactiveMode for u: "sometimes")"}},
      {"exec checked for http servers too",
       "{exec: {command: p}}",
       "{server: http://s}",
       {"apiVersion must be specified for u to use exec authentication plugin",
        "interactiveMode must be specified for u to use exec authentication plugin"}},
      {"impersonation without user",
       "{as-groups: [g]}",
       ok_cluster,
       {"requesting uid, groups or user-extra for u without impersonating a user"}},
      {"impersonation with user", "{as: a, as-uid: x, as-user-extra: {k: [v]}}", ok_cluster, {}},
      {"ftp proxy",
       "",
       "{server: https://s, proxy-url: ftp://p}",
       {R"(invalid 'proxy-url' "ftp://p" for cluster "c": unsupported scheme "ftp", must be )"
        R"(http, https, or socks5)"}},
      {"unparsable proxy",
       "",
       "{server: https://s, proxy-url: \"http://[::1\"}",
       {R"(invalid 'proxy-url' "http://[::1" for cluster "c": could not parse: http://[::1)"}},
      {"proxy password not shown",
       "",
       "{server: https://s, proxy-url: \"http://u:pw@[::1\"}",
       {R"(invalid 'proxy-url' "http://u:xxxxx@[::1" for cluster "c": could not parse: )"
        R"(http://u:xxxxx@[::1)"}},
      {"socks5 proxy", "", "{server: https://s, proxy-url: socks5://p:1080}", {}},
      {"CA file and data",
       "",
       "{server: https://s, certificate-authority: " + readable +
           ", certificate-authority-data: Q0E=}",
       {"certificate-authority-data and certificate-authority are both specified for c. "
        "certificate-authority-data will override."}},
      {"unreadable CA",
       "",
       "{server: https://s, certificate-authority: " + missing + "}",
       {"unable to read certificate-authority " + missing + " for c due to open " + missing +
        ": no such file or directory"}},
      {"findings in order",
       "{token: t, password: p, as-uid: x}",
       "{proxy-url: ftp://p}",
       {"more than one authentication method found for u; found [token basicAuth], only one is "
        "allowed",
        "requesting uid, groups or user-extra for u without impersonating a user",
        R"(no server found for cluster "c")",
        R"(invalid 'proxy-url' "ftp://p" for cluster "c": unsupported scheme "ftp", must be )"
        R"(http, https, or socks5)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.findings, FindingsFor(c.user, c.cluster));
  }
}

TEST(ValidateSelectionTest, MissingContextAndDefaultCluster) {
  Kubeconfig config;
  // No context has this name, so no cluster gets selected either, and one wrong name leads to two
  // findings.
  config.current_context = "gone";
  EXPECT_EQ((std::vector<std::string>{"context was not found for specified context: gone",
                                      "cluster has no server defined"}),
            Texts(ValidateSelection(SelectEntries(config), Files())));
  // A cluster entry with the empty name, selected by a context without cluster, and no server.
  config.current_context = "";
  // The configuration holds no context entry at all, yet no context finding is expected: an empty
  // current-context that matches nothing is not reported. The cluster name stays empty and so
  // selects the entry added here.
  config.clusters.push_back({"", {}});
  config.clusters[0].entry.location_of_origin = "/kubeconfig";
  // The entry exists, so the text differs from the one for a missing cluster above; the empty name
  // is shown as "default cluster".
  EXPECT_EQ(std::vector<std::string>{"default cluster has no server defined"},
            Texts(ValidateSelection(SelectEntries(config), Files())));
}

TEST(CombineFindingsTest, DistinctTextsInBrackets) {
  // Brackets depend on the number of distinct texts, not of findings: a, b, a, c loses its second
  // a and becomes [a, b, c], while a, a shrinks to one text and stands without brackets.
  const struct {
    std::vector<std::string> texts;
    std::string combined;
  } cases[] = {
      {{"a"}, "a"},
      {{"a", "b"}, "[a, b]"},
      {{"a", "b", "a", "c"}, "[a, b, c]"},
      {{"a", "a"}, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.combined);
    std::vector<Error> findings;
    for (const std::string& t : c.texts) findings.emplace_back(t);
    EXPECT_EQ(c.combined, CombineFindings(findings));
  }
}

}  // namespace
}  // namespace pr::cluster
