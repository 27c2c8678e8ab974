#include "cluster/settings/kubeconfig_decode.h"

#include <gtest/gtest.h>

#include <string>

#include "base/real_system.h"
#include "base/temp_dir_test_util.h"
#include "cluster/settings/kubeconfig.h"

namespace pr::cluster {
namespace {

// The "-data" values of every entry, in order: "name=ca" for clusters, "name=cert/key" for
// users.
std::string DataOf(const Kubeconfig& config) {
  std::string out;
  for (const auto& c : config.clusters) {
    out += c.name + "=" + c.entry.certificate_authority_data + " ";
  }
  for (const auto& u : config.users) {
    out += u.name + "=" + u.entry.client_certificate_data + "/" + u.entry.client_key_data + " ";
  }
  return out;
}

// What KeepData::kSelected must give: the full decode with the data of every entry that is not
// selected taken away.
std::string SelectedDataOf(Kubeconfig config) {
  const SelectedEntries selected = FindSelectedEntries(config);
  for (auto& c : config.clusters) {
    if (&c != selected.cluster) c.entry.certificate_authority_data.clear();
  }
  for (auto& u : config.users) {
    if (&u == selected.user) continue;
    u.entry.client_certificate_data.clear();
    u.entry.client_key_data.clear();
  }
  return DataOf(config);
}

// QUE= is "AA", QkI= "BB", Q0ND "CCC", RA== "D", RUU= "EE".
TEST(DecodeKubeconfigKeepDataTest, OnlyTheSelectedEntriesKeepTheirData) {
  const std::string kRepeated =
      "current-context: x\n"
      "clusters:\n"
      "- name: a\n"
      "  cluster: {certificate-authority-data: QUE=, certificate-authority-data: QkI=}\n"
      "- name: b\n"
      "  cluster: {certificate-authority-data: QUE=, certificate-authority-data: ~}\n"
      "- name: c\n"
      "  cluster:\n"
      "    certificate-authority-data: QUE=\n"
      "    certificate-authority-data: |\n"
      "      Q0ND\n"
      "users:\n"
      "- name: u\n"
      "  user: {client-certificate-data: QUE=, client-key-data: QkI=}\n"
      "  user: {client-key-data: Q0ND}\n";
  const struct {
    std::string yaml, data;
  } cases[] = {
      // The context comes last, as in generated files: every value is read before it is known.
      {"clusters:\n"
       "- {name: a, cluster: {certificate-authority-data: QUE=}}\n"
       "- {name: b, cluster: {certificate-authority-data: 'QkI='}}\n"
       "- {name: c, cluster: {certificate-authority-data: \"Q0ND\"}}\n"
       "users:\n"
       "- {name: u, user: {client-certificate-data: RA==, client-key-data: RUU=}}\n"
       "- {name: v, user: {client-certificate-data: QUE=, client-key-data: QkI=}}\n"
       "contexts: [{name: x, context: {cluster: b, user: v}}]\n"
       "current-context: x\n",
       "a= b=BB c= u=/ v=AA/BB "},
      {"current-context: x\n"
       "contexts: [{name: x, context: {cluster: c, user: u}}]\n"
       "clusters: [{name: b, cluster: {certificate-authority-data: QkI=}},\n"
       "           {name: c, cluster: {certificate-authority-data: Q0ND}}]\n"
       "users: [{name: u, user: {client-certificate-data: RA==}}]\n",
       "b= c=CCC u=D/ "},
      // Values that do not stand in the text as they read: a block, folded lines, escapes,
      // an alias, a tag.
      {"clusters:\n"
       "- name: a\n"
       "  cluster:\n"
       "    certificate-authority-data: |\n"
       "      QU\n"
       "      E=\n"
       "- name: b\n"
       "  cluster: {certificate-authority-data: \"Qk\\\nI=\"}\n"
       "users:\n"
       "- {name: u, user: {client-certificate-data: &d RA==, client-key-data: !!binary RUU=}}\n"
       "- {name: v, user: {client-certificate-data: *d, client-key-data: \"\\x51\\x55\\x45=\"}}\n"
       "contexts: [{name: x, context: {cluster: a, user: v}}]\n"
       "current-context: x\n",
       "a=AA b= u=/ v=D/AA "},
      {"clusters:\n"
       "- {name: a, cluster: {certificate-authority-data: QUE=}}\n"
       "- {name: b, cluster: {certificate-authority-data: \"Qk\\\nI=\"}}\n"
       "contexts: [{name: x, context: {cluster: b}}]\n"
       "current-context: x\n",
       "a= b=BB "},
      // A non-ASCII character before the values: libyaml's places no longer fit the bytes.
      {"# r\u00e9sum\u00e9\n"
       "clusters: [{name: a, cluster: {certificate-authority-data: QUE=}},\n"
       "           {name: b, cluster: {certificate-authority-data: QkI=}}]\n"
       "contexts: [{name: x, context: {cluster: b}}]\n"
       "current-context: x\n",
       "a= b=BB "},
      // The last of a repeated key, entry or list counts, deferred or not.
      {kRepeated + "contexts: [{name: x, context: {cluster: a, user: u}}]\n", "a=BB b= c= u=/CCC "},
      {kRepeated + "contexts: [{name: x, context: {cluster: b, user: u}}]\n", "a= b= c= u=/CCC "},
      {kRepeated + "contexts: [{name: x, context: {cluster: c, user: u}}]\n",
       "a= b= c=CCC u=/CCC "},
      {"clusters: [{name: b, cluster: {certificate-authority-data: QUE=}}]\n"
       "clusters: [{name: b, cluster: {server: https://b}}, {name: a}]\n"
       "contexts: [{name: x, context: {cluster: b}}]\n"
       "current-context: x\n",
       "b= a= "},
      // No current context: the entries named "" are selected.
      {"clusters: [{name: '', cluster: {certificate-authority-data: QUE=}},\n"
       "           {name: a, cluster: {certificate-authority-data: QkI=}}]\n"
       "users: [{name: '', user: {client-key-data: RA==}}]\n",
       "=AA a= =/D "},
      // A context that does not exist selects the same.
      {"clusters: [{name: a, cluster: {certificate-authority-data: QkI=}}]\n"
       "current-context: nowhere\n",
       "a= "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto all = DecodeKubeconfig(c.yaml, KeepData::kAll);
    ASSERT_TRUE(all.ok()) << all.error().text();
    auto selected = DecodeKubeconfig(c.yaml, KeepData::kSelected);
    ASSERT_TRUE(selected.ok()) << selected.error().text();
    EXPECT_EQ(c.data, DataOf(*selected));
    EXPECT_EQ(SelectedDataOf(*all), DataOf(*selected));
    // Dropped, not only emptied: the memory goes with it.
    for (const auto& cluster : selected->clusters) {
      if (cluster.entry.certificate_authority_data.empty()) {
        EXPECT_EQ(std::string().capacity(), cluster.entry.certificate_authority_data.capacity());
      }
    }
  }
}

TEST(DecodeKubeconfigKeepDataTest, TheFileLoaderKeepsOnlyTheSelectedData) {
  TempDir dir;
  const std::string path = dir.Write("config",
                                     "clusters:\n"
                                     "- {name: a, cluster: {certificate-authority-data: QUE=}}\n"
                                     "- {name: b, cluster: {certificate-authority-data: QkI=}}\n"
                                     "users:\n"
                                     "- {name: u, user: {client-certificate-data: Q0ND,\n"
                                     "                   client-key-data: RA==}}\n"
                                     "- {name: v, user: {client-key-data: RUU=}}\n"
                                     "contexts: [{name: x, context: {cluster: b, user: u}}]\n"
                                     "current-context: x\n");
  auto config = LoadKubeconfigFile(path, *NewRealSystem());
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ("a= b=BB u=CCC/D v=/ ", DataOf(*config));
}

}  // namespace
}  // namespace pr::cluster
