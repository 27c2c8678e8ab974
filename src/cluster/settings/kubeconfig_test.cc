/*
 * Pins how kubeconfig text becomes a Kubeconfig: which keys are read, how YAML words, anchors and
 * repeated keys resolve, and which error text comes back for a bad document. The decoding tests
 * pass text straight to DecodeKubeconfig, the loading tests write files into a temporary directory
 * and read them through the real system, and the last test calls ResolveLocalPaths with a fake
 * one. Errors are compared as whole strings, so a change of wording, of a reported position or of
 * the order of checks fails here. Tests reach entries by index, so they also rely on lists keeping
 * the order of the document.
 */
#include "cluster/settings/kubeconfig.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fake_system_test_util.h"
#include "base/json_writer.h"
#include "base/real_system.h"
#include "base/temp_dir_test_util.h"
#include "cluster/settings/kubeconfig_decode.h"

namespace pr::cluster {
namespace {

// Loading from real files, so the system's own error texts are what the loader wraps.
Result<Kubeconfig> LoadKubeconfigFile(const std::string& path) {
  // Made on the first call and shared by later ones. The released pointer has no owner that would
  // delete it, so the system stays usable until the process ends.
  static System* const real = NewRealSystem().release();
  // The qualifier is needed: inside the unnamed namespace this one-argument helper hides the
  // two-argument function of the same name in the enclosing namespace.
  return cluster::LoadKubeconfigFile(path, *real);
}

// One document sets the keys with values that differ from an unset field, so a key that is dropped
// or stored in the wrong field shows up below. The number in as-uid is quoted because text fields
// refuse a YAML number. The capitalised "Token" at the end must not replace the "tok" read from
// "token".
TEST(DecodeKubeconfigTest, ReadsEveryHonouredKey) {
  auto config = DecodeKubeconfig(R"(
apiVersion: v1
kind: Config
current-context: ctx
preferences: {colors: true}
clusters:
- name: c
  cluster:
    server: https://10.0.0.1:6443
    tls-server-name: api.test
    insecure-skip-tls-verify: true
    certificate-authority: /ca.crt
    certificate-authority-data: Q0E=
    proxy-url: http://proxy:3128
    disable-compression: true
    extensions:
    - name: client.authentication.k8s.io/exec
      extension: {audience: x}
users:
- name: u
  user:
    client-certificate: /c.crt
    client-certificate-data: Q0VSVA==
    client-key: /c.key
    client-key-data: S0VZ
    token: tok
    tokenFile: /tok
    as: alice
    as-uid: "42"
    as-groups: [g1, g2]
    as-user-extra: {scopes: [a, b]}
    username: bob
    password: secret
    auth-provider: {name: oidc, config: {k: v}}
    exec:
      command: plugin
      args: [--x]
      env: [{name: N, value: V}]
      apiVersion: client.authentication.k8s.io/v1
      installHint: install it
      provideClusterInfo: true
      interactiveMode: Never
    Token: ignored, since keys match case exactly
contexts:
- name: ctx
  context: {cluster: c, user: u, namespace: ns}
)");
  // ASSERT rather than EXPECT, since the lines below dereference the result; a failed ASSERT
  // leaves the test at once. The size checks guard the indexing in the same way.
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ("ctx", config->current_context);
  ASSERT_EQ(1u, config->clusters.size());
  const KubeconfigCluster& c = config->clusters[0].entry;
  EXPECT_EQ("https://10.0.0.1:6443", c.server);
  EXPECT_EQ("api.test", c.tls_server_name);
  EXPECT_TRUE(c.insecure_skip_tls_verify);
  EXPECT_EQ("/ca.crt", c.certificate_authority);
  // The *-data fields hold decoded bytes, not the base64 of the document: Q0E= gives "CA", and
  // further down Q0VSVA== gives "CERT" and S0VZ gives "KEY".
  EXPECT_EQ("CA", c.certificate_authority_data);
  EXPECT_EQ("http://proxy:3128", c.proxy_url);
  EXPECT_TRUE(c.disable_compression);
  ASSERT_EQ(1u, c.extensions.size());
  // An extension is kept as a free-form JSON value, so it is compared through its compact text
  // instead of field by field.
  EXPECT_EQ(R"({"audience":"x"})", WriteJsonCompact(c.extensions[0].extension));

  ASSERT_EQ(1u, config->users.size());
  const KubeconfigUser& u = config->users[0].entry;
  EXPECT_EQ("/c.crt", u.client_certificate);
  EXPECT_EQ("CERT", u.client_certificate_data);
  EXPECT_EQ("/c.key", u.client_key);
  EXPECT_EQ("KEY", u.client_key_data);
  EXPECT_EQ("tok", u.token);
  EXPECT_EQ("/tok", u.token_file);
  EXPECT_EQ("alice", u.impersonate);
  EXPECT_EQ("42", u.impersonate_uid);
  // The extra parentheses keep the commas inside the braces and template arguments from splitting
  // the macro's arguments. The one-element args list further down has no such comma and does
  // without.
  EXPECT_EQ((std::vector<std::string>{"g1", "g2"}), u.impersonate_groups);
  EXPECT_EQ((std::map<std::string, std::vector<std::string>>{{"scopes", {"a", "b"}}}),
            u.impersonate_user_extra);
  EXPECT_EQ("bob", u.username);
  EXPECT_EQ("secret", u.password);
  ASSERT_TRUE(u.auth_provider);
  EXPECT_EQ("oidc", u.auth_provider->name);
  EXPECT_EQ((std::map<std::string, std::string>{{"k", "v"}}), u.auth_provider->config);
  ASSERT_TRUE(u.exec);
  EXPECT_EQ("plugin", u.exec->command);
  EXPECT_EQ(std::vector<std::string>{"--x"}, u.exec->args);
  ASSERT_EQ(1u, u.exec->env.size());
  EXPECT_EQ("N", u.exec->env[0].name);
  EXPECT_EQ("V", u.exec->env[0].value);
  EXPECT_EQ("client.authentication.k8s.io/v1", u.exec->api_version);
  EXPECT_EQ("install it", u.exec->install_hint);
  EXPECT_TRUE(u.exec->provide_cluster_info);
  EXPECT_EQ("Never", u.exec->interactive_mode);

  ASSERT_EQ(1u, config->contexts.size());
  EXPECT_EQ("c", config->contexts[0].entry.cluster);
  EXPECT_EQ("u", config->contexts[0].entry.user);
  EXPECT_EQ("ns", config->contexts[0].entry.namespace_name);
}

// "Clusters": 5 and "Server": 1 have types that the real keys would refuse, so decoding succeeds
// only if they are skipped and not matched without regard to case.
TEST(DecodeKubeconfigTest, DefaultsAndIgnoredKeys) {
  // No apiVersion and kind; JSON form; unknown keys and keys in another case are ignored;
  // nulls leave fields unset.
  auto config =
      DecodeKubeconfig(R"({"Clusters": 5, "clusters": [{"name": "c", "cluster": {"Server": 1,
      "server": null, "future-field": [1]}}], "users": null, "contexts": [null]})");
  ASSERT_TRUE(config.ok()) << config.error().text();
  // A missing apiVersion and kind are filled in, so a caller sees "v1" and "Config" whether or not
  // the document wrote them.
  EXPECT_EQ("v1", config->api_version);
  EXPECT_EQ("Config", config->kind);
  ASSERT_EQ(1u, config->clusters.size());
  EXPECT_EQ("", config->clusters[0].entry.server);
  EXPECT_TRUE(config->users.empty());
  // A null item still takes its place in the list, as an entry with an empty name, whereas a null
  // instead of the whole list gives an empty list.
  ASSERT_EQ(1u, config->contexts.size());
  EXPECT_EQ("", config->contexts[0].name);

  // Four ways to write a document without content: no bytes, only a comment, a bare null, and
  // explicit start and end markers around nothing. They load with the defaults instead of failing
  // the check for a mapping at the top level.
  for (std::string empty : {"", "# nothing\n", "~\n", "---\n...\n"}) {
    SCOPED_TRACE(empty);
    // A separate result for each text; it hides the outer config of the same name.
    auto config = DecodeKubeconfig(empty);
    ASSERT_TRUE(config.ok()) << config.error().text();
    EXPECT_EQ("v1", config->api_version);
    EXPECT_EQ("Config", config->kind);
    EXPECT_TRUE(config->clusters.empty());
  }
}

// Only the empty string counts as missing. A single space is a value and is refused, and the
// comparison is exact, so "config" and "V1" are refused too. With an empty apiVersion and a wrong
// kind the error names the kind, since the version has already passed as "v1".
TEST(DecodeKubeconfigTest, EmptyVersionAndKindCountAsMissing) {
  const struct {
    std::string yaml, error;  // error empty: the document loads as v1 Config
  } cases[] = {
      {"apiVersion: v1\nkind: \"\"\n", ""},
      {"apiVersion: \"\"\nkind: Config\n", ""},
      {"apiVersion: ''\nkind: ''\n", ""},
      {"{\"apiVersion\": \"v1\", \"kind\": \"\", \"clusters\": []}", ""},
      {"apiVersion: v1\nkind:\n", ""},
      {"kind: \" \"", R"(unsupported kind " ", only "Config" is known)"},
      {"apiVersion: \"\"\nkind: config", R"(unsupported kind "config", only "Config" is known)"},
      {"apiVersion: V1\nkind: \"\"", R"(unsupported apiVersion "V1", only "v1" is known)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto config = DecodeKubeconfig(c.yaml);
    if (!c.error.empty()) {
      // A document that is accepted by mistake ends the whole test here, because reading error()
      // would make no sense; a mere difference in the text lets the remaining cases run.
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(c.error, config.error().text());
      continue;
    }
    ASSERT_TRUE(config.ok()) << config.error().text();
    EXPECT_EQ("v1", config->api_version);
    EXPECT_EQ("Config", config->kind);
  }
}

// YAML 1.1 has more boolean words than true and false, each in lower case, upper case and with a
// capital first letter. The table holds these spellings; the second loop holds near misses.
TEST(DecodeKubeconfigTest, BooleanFieldsTakeTheYaml11Words) {
  const struct {
    std::string value;
    bool want;
  } cases[] = {
      {"y", true},      {"Y", true},      {"yes", true},  {"Yes", true},  {"YES", true},
      {"on", true},     {"On", true},     {"ON", true},   {"true", true}, {"True", true},
      {"TRUE", true},   {"n", false},     {"N", false},   {"no", false},  {"No", false},
      {"NO", false},    {"off", false},   {"Off", false}, {"OFF", false}, {"false", false},
      {"False", false}, {"FALSE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Every boolean field of the document, each written twice: first the opposite value, so
    // that a word read as false is seen to change the field.
    auto twice = [&](const std::string& indent, const std::string& key) {
      // For the value "off" and the key "colors" this gives "  colors: true" and then "  colors:
      // off". The last of a repeated key wins, so the field must end up false. With a single line,
      // a word that was silently ignored would look the same as false.
      return indent + key + ": " + (c.want ? "false" : "true") + "\n" + indent + key + ": " +
             c.value + "\n";
    };
    // The indents passed to twice() must match the nesting of the text around them, or the keys
    // would land in another mapping. For preferences.colors the test asks only that the word is
    // accepted; the other three fields are compared below.
    auto config = DecodeKubeconfig(
        "preferences:\n" + twice("  ", "colors") + "clusters:\n- name: c\n  cluster:\n" +
        twice("    ", "insecure-skip-tls-verify") + twice("    ", "disable-compression") +
        "users:\n- name: u\n  user:\n    exec:\n" + twice("      ", "provideClusterInfo"));
    ASSERT_TRUE(config.ok()) << config.error().text();
    EXPECT_EQ(c.want, config->clusters[0].entry.insecure_skip_tls_verify);
    EXPECT_EQ(c.want, config->clusters[0].entry.disable_compression);
    EXPECT_EQ(c.want, config->users[0].entry.exec->provide_cluster_info);
  }

  // Only plain words: quoted, tagged or in another case they are texts, which no boolean takes.
  for (std::string value : {"\"yes\"", "'off'", "!!str on", "yEs", "oN", "nO", "1", "~x"}) {
    // The value is pasted into the YAML as it stands, so its quotes or tag reach the parser. "~x"
    // is a text although a lone "~" is null.
    SCOPED_TRACE(value);
    auto config =
        DecodeKubeconfig("clusters: [{name: c, cluster: {disable-compression: " + value + "}}]");
    ASSERT_FALSE(config.ok());
    // "1" resolves to a YAML number and the other values to strings, so only the type named at the
    // end of the message differs.
    EXPECT_EQ(value == "1"
                  ? "clusters[0].cluster.disable-compression: expected a boolean, got a number"
                  : "clusters[0].cluster.disable-compression: expected a boolean, got a string",
              config.error().text());
  }
}

// The counterpart of the boolean test: the type of the field decides how a plain word is read. In
// a text field "yes" stays "yes", in its original spelling, and is neither turned into "true" nor
// refused as a boolean. Names and list items follow the same rule.
TEST(DecodeKubeconfigTest, TextFieldsKeepTheYaml11Words) {
  auto config = DecodeKubeconfig(R"(
current-context: yes
clusters:
- name: no
  cluster: {server: on, tls-server-name: Off}
users:
- name: y
  user: {token: yes, username: N, exec: {command: OFF, args: [yes, no]}}
)");
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ("yes", config->current_context);
  EXPECT_EQ("no", config->clusters[0].name);
  EXPECT_EQ("on", config->clusters[0].entry.server);
  EXPECT_EQ("Off", config->clusters[0].entry.tls_server_name);
  const KubeconfigUser& u = config->users[0].entry;
  EXPECT_EQ("y", config->users[0].name);
  EXPECT_EQ("yes", u.token);
  EXPECT_EQ("N", u.username);
  EXPECT_EQ("OFF", u.exec->command);
  EXPECT_EQ((std::vector<std::string>{"yes", "no"}), u.exec->args);
}

// Covers an alias to a whole mapping, aliases to values nested inside an anchored mapping, an
// anchor on a list item that nothing refers to, and keys written twice.
TEST(DecodeKubeconfigTest, AnchorsAliasesAndRepeatedKeys) {
  auto config = DecodeKubeconfig(R"(
clusters:
- name: a
  cluster: &shared
    server: https://a
    certificate-authority-data: &ca Q0E=
    extensions:
    - name: client.authentication.k8s.io/exec
      extension: &ext {audience: [x, 1]}
- name: b
  cluster: *shared
- name: c
  cluster:
    server: https://first
    server: https://c
    certificate-authority-data: *ca
    extensions: [{name: e, extension: *ext}]
- name: d
  cluster: {server: https://old, proxy-url: http://p}
  cluster: {server: https://d}
users:
- &user {name: u, user: {token: t}}
contexts: [{name: ctx, context: {cluster: *ca, user: u}}]
)");
  ASSERT_TRUE(config.ok()) << config.error().text();
  ASSERT_EQ(4u, config->clusters.size());
  EXPECT_EQ("https://a", config->clusters[1].entry.server);
  EXPECT_EQ("CA", config->clusters[1].entry.certificate_authority_data);
  // The number 1 inside the extension comes through the alias as a number, not as the text "1".
  EXPECT_EQ(R"({"audience":["x",1]})",
            WriteJsonCompact(config->clusters[1].entry.extensions[0].extension));
  EXPECT_EQ("https://c", config->clusters[2].entry.server);  // the last of a repeated key
  EXPECT_EQ("CA", config->clusters[2].entry.certificate_authority_data);
  EXPECT_EQ(R"({"audience":["x",1]})",
            WriteJsonCompact(config->clusters[2].entry.extensions[0].extension));
  // A repeated entry replaces the earlier one whole.
  EXPECT_EQ("https://d", config->clusters[3].entry.server);
  // The first "cluster" mapping of d set a proxy-url. Its absence here shows that the two mappings
  // are not merged key by key.
  EXPECT_EQ("", config->clusters[3].entry.proxy_url);
  EXPECT_EQ("t", config->users[0].entry.token);
  // The alias *ca stands for the YAML text, not for the decoded bytes. The same anchor gives "CA"
  // in a base64 field and stays "Q0E=" in this plain text field.
  EXPECT_EQ("Q0E=", config->contexts[0].entry.cluster);
}

// The default depends on the exec apiVersion: v1beta1 and v1alpha1 get "IfAvailable", while v1 or
// no version leaves the mode empty, so a missing mode can still be told apart. A mode that is
// written out is kept.
TEST(DecodeKubeconfigTest, InteractiveModeDefault) {
  const struct {
    std::string exec, mode;
  } cases[] = {
      {"{apiVersion: client.authentication.k8s.io/v1beta1}", "IfAvailable"},
      {"{apiVersion: client.authentication.k8s.io/v1alpha1}", "IfAvailable"},
      {"{apiVersion: client.authentication.k8s.io/v1}", ""},
      {"{}", ""},
      {"{apiVersion: client.authentication.k8s.io/v1beta1, interactiveMode: Always}", "Always"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    auto config = DecodeKubeconfig("users: [{name: u, user: {exec: " + c.exec + "}}]");
    ASSERT_TRUE(config.ok()) << config.error().text();
    // exec is optional; even the empty mapping {} must make it present, or the next line would
    // dereference nothing.
    ASSERT_TRUE(config->users[0].entry.exec);
    EXPECT_EQ(c.mode, config->users[0].entry.exec->interactive_mode);
  }
}

TEST(DecodeKubeconfigTest, Refusals) {
  // A valid start for the later cases: context x selects cluster a and user u, and QUE= is
  // well-formed base64. Cases append entries such as user v, which the current context does not
  // select, so a refusal comes from the appended part.
  const std::string kSelectedOk =
      "contexts: [{name: x, context: {cluster: a, user: u}}]\n"
      "current-context: x\n"
      "clusters: [{name: a, cluster: {certificate-authority-data: QUE=}}]\n";
  // Base64 positions count from 0 in the text as YAML delivers it. "Q*E=" fails at byte 1, the
  // asterisk; "Q0E" lacks its padding and fails at byte 3, the end of the text. The block form of
  // QUE keeps its line break, so its end is byte 4. Where a case repeats the key "clusters", a bad
  // value in the first list is still an error, although the second list would replace it.
  const struct {
    std::string yaml, error;
  } cases[] = {
      {"[a, b]", "expected a mapping at the top level, got a list"},
      {"just text", "expected a mapping at the top level, got a string"},
      {"apiVersion: v2", R"(unsupported apiVersion "v2", only "v1" is known)"},
      {"kind: Pod", R"(unsupported kind "Pod", only "Config" is known)"},
      {"apiVersion: 1", "apiVersion: expected a string, got a number"},
      {"clusters: {c: {}}", "clusters: expected a list, got a mapping"},
      {"clusters: [x]", "clusters[0]: expected a mapping, got a string"},
      {"clusters: [{name: c, cluster: {server: 6443}}]",
       "clusters[0].cluster.server: expected a string, got a number"},
      {"clusters: [{name: c, cluster: {insecure-skip-tls-verify: \"true\"}}]",
       "clusters[0].cluster.insecure-skip-tls-verify: expected a boolean, got a string"},
      {"clusters: [{name: c, cluster: {certificate-authority-data: \"Q0E\"}}]",
       "clusters[0].cluster.certificate-authority-data: illegal base64 data at input byte 3"},
      {"clusters: [{name: c, cluster: {certificate-authority-data: \"Q*E=\"}}]",
       "clusters[0].cluster.certificate-authority-data: illegal base64 data at input byte 1"},
      {"clusters: [{name: c, cluster: {extensions: [{name: e}, {name: e}]}}]",
       R"(duplicate name "e" in the extensions of cluster "c")"},
      {"clusters: [{name: c}, {name: d}, {name: c}]", R"(duplicate name "c" in clusters)"},
      {"users: [{name: u}, {name: u}]", R"(duplicate name "u" in users)"},
      {"contexts: [{name: x}, {name: x}]", R"(duplicate name "x" in contexts)"},
      {"extensions: [{name: e}, {name: e}]", R"(duplicate name "e" in extensions)"},
      {"users: [{name: u, user: {as-groups: [a, 1]}}]",
       "users[0].user.as-groups[1]: expected a string, got a number"},
      {"users: [{name: u, user: {as-user-extra: {k: v}}}]",
       "users[0].user.as-user-extra.k: expected a list, got a string"},
      {"users: [{name: u, user: {exec: {env: [{name: 5}]}}}]",
       "users[0].user.exec.env[0].name: expected a string, got a number"},
      {"users: [{name: u, user: {auth-provider: {config: {k: true}}}}]",
       "users[0].user.auth-provider.config.k: expected a string, got a boolean"},
      {"preferences: {colors: 1}", "preferences.colors: expected a boolean, got a number"},
      {"users: [{name: u, user: {exec: {provideClusterInfo: maybe}}}]",
       "users[0].user.exec.provideClusterInfo: expected a boolean, got a string"},
      {"clusters: [{name: c, cluster: {extensions: [{name: e, extension: {x: .inf}}]}}]",
       "yaml: line 1: \".inf\" has no JSON form"},
      // Which problem counts: YAML errors first, then version and kind, then the first other.
      {"clusters: [x]\nusers: 5\nkind: Pod\n", R"(unsupported kind "Pod", only "Config" is known)"},
      {"clusters: [x]\nkind: [Config]\n", "kind: expected a string, got a list"},
      {"clusters: [x]\nusers: 5\n", "clusters[0]: expected a mapping, got a string"},
      {"kind: Pod\nclusters: [x]\nusers: [{\n", "yaml: line 4: did not find expected node content"},
      {"[a, b\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"clusters: [{name: c}, {name: c}]\nusers: *u\n",
       "yaml: line 2: the referenced anchor is not defined"},
      // A bad value of an entry that is not selected fails the document all the same, whatever
      // form it is written in (below, the data of the selected entries is fine).
      {kSelectedOk + "users: [{name: v, user: {client-key-data: QUE}}]\n",
       "users[0].user.client-key-data: illegal base64 data at input byte 3"},
      {kSelectedOk + "users: [{name: v, user: {client-key-data: 'Q*E='}}]\n",
       "users[0].user.client-key-data: illegal base64 data at input byte 1"},
      {kSelectedOk + "users:\n- name: v\n  user:\n    client-certificate-data: |\n      QUE\n",
       "users[0].user.client-certificate-data: illegal base64 data at input byte 4"},
      {kSelectedOk + "users: [{name: v, user: {client-key-data: [QUE=]}}]\n",
       "users[0].user.client-key-data: expected a string, got a list"},
      {"clusters: [{name: b, cluster: {certificate-authority-data: QUE}}]\n" + kSelectedOk,
       "clusters[0].cluster.certificate-authority-data: illegal base64 data at input byte 3"},
      {kSelectedOk + "clusters: [{name: a, cluster: {certificate-authority-data: QUE=}},\n"
                     "           {name: a, cluster: {certificate-authority-data: QkI=}}]\n",
       R"(duplicate name "a" in clusters)"},
      {kSelectedOk + "users: [{name: v, user: {client-key-data: QUE}}]\nkind: Pod\n",
       R"(unsupported kind "Pod", only "Config" is known)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // Both modes must refuse the same documents with the same text, so keeping less data must not
    // mean checking less or in another order.
    for (KeepData keep : {KeepData::kAll, KeepData::kSelected}) {
      auto config = DecodeKubeconfig(c.yaml, keep);
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(c.error, config.error().text());
    }
  }
}

// A path that does not exist gives the bare stat error, while later failures are wrapped in "error
// loading config file" with the path. A caller sees a different form for a missing file than for
// one that cannot be read or decoded.
TEST(LoadKubeconfigFileTest, FileErrors) {
  TempDir dir;
  const std::string missing = dir.path() + "/missing";
  const std::string yaml = dir.Write("bad", "clusters: [\n");
  const std::string wrong = dir.Write("wrong", "kind: Secret\n");
  // A directory passes stat and open and fails only on reading. A path below a regular file fails
  // with "not a directory", which does not count as missing and is therefore wrapped. A relative
  // path appears in the message as it was given.
  const struct {
    std::string path, error;
  } cases[] = {
      {missing, "stat " + missing + ": no such file or directory"},
      {"no/such/relative", "stat no/such/relative: no such file or directory"},
      {dir.path(),
       "error loading config file \"" + dir.path() + "\": read " + dir.path() + ": is a directory"},
      {yaml + "/below", "error loading config file \"" + yaml + "/below\": open " + yaml +
                            "/below: not a directory"},
      {yaml, "error loading config file \"" + yaml +
                 "\": yaml: line 2: did not find expected node content"},
      {wrong, "error loading config file \"" + wrong +
                  "\": unsupported kind \"Secret\", only \"Config\" is known"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto config = LoadKubeconfigFile(c.path);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(c.error, config.error().text());
  }
}

// A file of zero bytes is a valid configuration without entries, not an error, just as the empty
// text is for DecodeKubeconfig.
TEST(LoadKubeconfigFileTest, EmptyFileIsAnEmptyDocument) {
  TempDir dir;
  auto config = LoadKubeconfigFile(dir.Write("config", ""));
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_TRUE(config->clusters.empty());
  EXPECT_EQ("", config->current_context);
}

// Relative references are resolved against the directory of the config file, not the working
// directory. The file lies in a subdirectory so that "../c.crt" has to climb out of it.
TEST(LoadKubeconfigFileTest, RecordsOriginAndResolvesRelativeReferences) {
  TempDir dir;
  const std::string path = dir.Write("kube/config", R"(
clusters:
- name: rel
  cluster: {certificate-authority: ./certs//ca.crt}
- name: abs
  cluster: {certificate-authority: /etc/../ca.crt}
users:
- name: u
  user:
    client-certificate: ../c.crt
    client-key: k.key
    tokenFile: tok
    exec: {command: bin/plugin}
- name: bare
  user: {exec: {command: plugin}}
contexts:
- name: x
)");
  auto config = LoadKubeconfigFile(path);
  ASSERT_TRUE(config.ok()) << config.error().text();
  const std::string base = dir.path() + "/kube";
  // Joining also tidies the path: "./certs//ca.crt" loses its "./" and the double slash. An
  // absolute path is left exactly as written, so the next line still has its "..".
  EXPECT_EQ(base + "/certs/ca.crt", config->clusters[0].entry.certificate_authority);
  EXPECT_EQ("/etc/../ca.crt", config->clusters[1].entry.certificate_authority);
  const KubeconfigUser& u = config->users[0].entry;
  EXPECT_EQ(dir.path() + "/c.crt", u.client_certificate);
  EXPECT_EQ(base + "/k.key", u.client_key);
  EXPECT_EQ(base + "/tok", u.token_file);
  // A command with a slash is treated as a path and resolved. The bare "plugin" of the second user
  // stays a plain name and must not be turned into a file beside the config.
  EXPECT_EQ(base + "/bin/plugin", u.exec->command);
  EXPECT_EQ("plugin", config->users[1].entry.exec->command);
  // The path of the file is recorded in clusters, users and contexts alike, even for context x,
  // which has a name and nothing else.
  EXPECT_EQ(path, config->clusters[0].entry.location_of_origin);
  EXPECT_EQ(path, config->users[1].entry.location_of_origin);
  EXPECT_EQ(path, config->contexts[0].entry.location_of_origin);
}

// Calls the resolving step alone on a hand-built config, so the working directory can be chosen,
// and made to fail, through the fake system.
TEST(ResolveLocalPathsTest, RelativeConfigPathUsesTheWorkingDirectory) {
  Kubeconfig config;
  config.clusters.push_back({"c", {}});
  config.clusters[0].entry.certificate_authority = "ca.crt";
  FakeSystem system;
  system.working_directory = "/work/dir";
  ASSERT_TRUE(ResolveLocalPaths("sub/config", system, config).ok());
  // The working directory, the directory part of "sub/config" and the reference are joined in that
  // order: "/work/dir", "sub", "ca.crt".
  EXPECT_EQ("/work/dir/sub/ca.crt", config.clusters[0].entry.certificate_authority);

  FakeSystem broken;
  broken.getwd_errno = ENOENT;
  // The config now holds only an absolute reference, from the call above, and the call still
  // fails: a relative config path needs the working directory whatever the entries contain.
  auto r = ResolveLocalPaths("sub/config", broken, config);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      "could not determine the absolute path of config file sub/config: getwd: no such file or "
      "directory",
      r.error().text());
  // An absolute path never needs the working directory.
  EXPECT_TRUE(ResolveLocalPaths("/etc/kube/config", broken, config).ok());
}

}  // namespace
}  // namespace pr::cluster
