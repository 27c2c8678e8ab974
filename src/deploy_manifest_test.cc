// The deploy manifest (deploy/publish-route.yaml) against what the run really does: its Role
// must grant exactly the create request the run sends, bound to the service account the Job
// runs as, and the Job must start the tool with the empty kubeconfig path, since a pod has no
// $HOME/.kube/config. The expected values come from the code the run uses, not from copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "api/types/v1alpha1/register.h"
#include "base/flags.h"
#include "base/json.h"
#include "base/path.h"
#include "base/real_system.h"
#include "base/strings.h"
#include "base/yaml.h"
#include "published_route.h"

namespace pr {
namespace {

constexpr char kManifestPath[] = PUBLISH_ROUTE_SOURCE_DIR "/deploy/publish-route.yaml";

// The member at `path` (object keys, one per level), or nullptr when any step is missing.
const JsonValue* At(const JsonValue& value, std::initializer_list<std::string_view> path) {
  const JsonValue* v = &value;
  for (std::string_view key : path) {
    if (v->kind != JsonValue::Kind::kObject) return nullptr;
    v = v->Find(key);
    if (v == nullptr) return nullptr;
  }
  return v;
}

// A string member's text; a missing or non-string member shows as a marker that no manifest
// value can equal by accident.
std::string Text(const JsonValue* v) {
  if (v == nullptr) return "<missing>";
  if (v->kind != JsonValue::Kind::kString) return "<not a string: " + WriteJsonCompact(*v) + ">";
  return v->text;
}

// A list of strings; anything else gives one marker item.
std::vector<std::string> Texts(const JsonValue* v) {
  if (v == nullptr) return {"<missing>"};
  if (v->kind != JsonValue::Kind::kArray) return {"<not a list: " + WriteJsonCompact(*v) + ">"};
  std::vector<std::string> out;
  for (const JsonValue& item : v->items) out.push_back(Text(&item));
  return out;
}

// The keys of an object, sorted.
std::vector<std::string> Keys(const JsonValue& v) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.members) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

class DeployManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> text = NewRealSystem()->ReadFile(kManifestPath);
    ASSERT_TRUE(text.ok()) << text.error().text();
    Result<std::vector<JsonValue>> documents = ParseYamlStream(*text);
    ASSERT_TRUE(documents.ok()) << documents.error().text();
    documents_ = std::move(*documents);
  }

  // The one document of `kind`, or nullptr (with a test failure) when there is none or more.
  const JsonValue* One(std::string_view kind) const {
    const JsonValue* found = nullptr;
    for (const JsonValue& d : documents_) {
      if (Text(At(d, {"kind"})) != kind) continue;
      if (found != nullptr) {
        ADD_FAILURE() << "more than one " << kind;
        return nullptr;
      }
      found = &d;
    }
    if (found == nullptr) ADD_FAILURE() << "no " << kind;
    return found;
  }

  std::vector<JsonValue> documents_;
};

TEST_F(DeployManifestTest, HoldsTheJobAndItsRightsInTheRunsNamespace) {
  // No other object: in particular no ClusterRole or ClusterRoleBinding that could grant more.
  std::vector<std::string> kinds;
  for (const JsonValue& d : documents_) {
    kinds.push_back(Text(At(d, {"kind"})));
    SCOPED_TRACE(kinds.back());
    EXPECT_EQ(kPublishNamespace, Text(At(d, {"metadata", "namespace"})));
  }
  EXPECT_EQ((std::vector<std::string>{"ServiceAccount", "Role", "RoleBinding", "Job"}), kinds);
}

TEST_F(DeployManifestTest, RoleGrantsOnlyTheCreateOfTheRoutes) {
  const JsonValue* role = One("Role");
  ASSERT_NE(nullptr, role);
  EXPECT_EQ("rbac.authorization.k8s.io/v1", Text(At(*role, {"apiVersion"})));
  const JsonValue* rules = At(*role, {"rules"});
  ASSERT_NE(nullptr, rules);
  ASSERT_EQ(JsonValue::Kind::kArray, rules->kind);
  ASSERT_EQ(1u, rules->items.size());
  const JsonValue& rule = rules->items[0];
  // No resourceNames, nonResourceURLs or other member that would change what the rule grants.
  EXPECT_EQ((std::vector<std::string>{"apiGroups", "resources", "verbs"}), Keys(rule));
  EXPECT_EQ(std::vector<std::string>{v1alpha1::SchemeGroupVersion.group},
            Texts(At(rule, {"apiGroups"})));
  // RBAC names the resource as the request path does: in lower case.
  EXPECT_EQ(std::vector<std::string>{LowerAscii(kPublishResource)}, Texts(At(rule, {"resources"})));
  EXPECT_EQ(std::vector<std::string>{"create"}, Texts(At(rule, {"verbs"})));
}

TEST_F(DeployManifestTest, RoleBindingGivesTheRoleToTheJobsServiceAccount) {
  const JsonValue* account = One("ServiceAccount");
  const JsonValue* role = One("Role");
  const JsonValue* binding = One("RoleBinding");
  const JsonValue* job = One("Job");
  ASSERT_TRUE(account && role && binding && job);

  const std::string account_name = Text(At(*account, {"metadata", "name"}));
  EXPECT_EQ(account_name, Text(At(*job, {"spec", "template", "spec", "serviceAccountName"})));
  // The in-cluster settings need the token file, so it must stay mounted.
  for (const JsonValue* automount :
       {At(*account, {"automountServiceAccountToken"}),
        At(*job, {"spec", "template", "spec", "automountServiceAccountToken"})}) {
    EXPECT_TRUE(automount == nullptr || *automount == JsonValue::Bool(true))
        << WriteJsonCompact(*automount);
  }

  const JsonValue* ref = At(*binding, {"roleRef"});
  ASSERT_NE(nullptr, ref);
  EXPECT_EQ("rbac.authorization.k8s.io", Text(At(*ref, {"apiGroup"})));
  EXPECT_EQ("Role", Text(At(*ref, {"kind"})));
  EXPECT_EQ(Text(At(*role, {"metadata", "name"})), Text(At(*ref, {"name"})));

  const JsonValue* subjects = At(*binding, {"subjects"});
  ASSERT_NE(nullptr, subjects);
  ASSERT_EQ(JsonValue::Kind::kArray, subjects->kind);
  ASSERT_EQ(1u, subjects->items.size());
  const JsonValue& subject = subjects->items[0];
  EXPECT_EQ((std::vector<std::string>{"kind", "name", "namespace"}), Keys(subject));
  EXPECT_EQ("ServiceAccount", Text(At(subject, {"kind"})));
  EXPECT_EQ(account_name, Text(At(subject, {"name"})));
  EXPECT_EQ(Text(At(*account, {"metadata", "namespace"})), Text(At(subject, {"namespace"})));
}

TEST_F(DeployManifestTest, JobStartsTheToolWithTheEmptyKubeconfigPath) {
  const JsonValue* job = One("Job");
  ASSERT_NE(nullptr, job);
  const JsonValue* containers = At(*job, {"spec", "template", "spec", "containers"});
  ASSERT_NE(nullptr, containers);
  ASSERT_EQ(JsonValue::Kind::kArray, containers->kind);
  ASSERT_EQ(1u, containers->items.size());
  const JsonValue& container = containers->items[0];

  const std::vector<std::string> command = Texts(At(container, {"command"}));
  ASSERT_EQ(1u, command.size());
  EXPECT_EQ("publish-route", BaseName(command[0]));

  // The arguments go through the tool's own option parser, with the default a pod gets: HOME
  // is set there, so without the option the path would be one that does not exist.
  OptionSet options(command[0]);
  options.DefineString("kubeconfig", "/root/.kube/config",
                       "(optional) absolute path to the kubeconfig file");
  const ParseOutcome outcome = options.Parse(Texts(At(container, {"args"})));
  ASSERT_EQ(ParseStatus::kParsed, outcome.status) << outcome.message;
  EXPECT_EQ("", options.Value("kubeconfig"));
  EXPECT_EQ(std::vector<std::string>{}, outcome.rest);
}

}  // namespace
}  // namespace pr
