// The deploy manifest (deploy/publish-route.yaml) against what the run really does: its Role
// must grant exactly the create request the run sends, bound to the service account the Job
// runs as, and the Job must start the tool with the empty kubeconfig path, since a pod has no
// $HOME/.kube/config. The expected values come from the code the run uses, not from copies.
//
// And against what a cluster admits and an operator needs: the pod meets the Pod Security
// Standards profile "restricted" with the values that take effect (a container's setting wins
// over the pod's, the pod's over the service account's), the Job is bounded in time and
// resources, every object carries the app.kubernetes.io labels, and the image built from the
// Dockerfile runs as the user the pod asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/types/v1alpha1/register.h"
#include "base/flags.h"
#include "base/json.h"
#include "base/json_writer.h"
#include "base/path.h"
#include "base/real_system.h"
#include "base/strings.h"
#include "base/yaml.h"
#include "published_route.h"

namespace pr {
namespace {

constexpr char kManifestPath[] = PUBLISH_ROUTE_SOURCE_DIR "/deploy/publish-route.yaml";
constexpr char kKustomizationPath[] = PUBLISH_ROUTE_SOURCE_DIR "/deploy/kustomization.yaml";
constexpr char kDockerfilePath[] = PUBLISH_ROUTE_SOURCE_DIR "/Dockerfile";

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

// The setting `key` of a container's securityContext, else the pod's: the value that takes
// effect. nullptr when neither sets it.
const JsonValue* Effective(const JsonValue& pod_spec, const JsonValue& container,
                           std::string_view key) {
  if (const JsonValue* own = At(container, {"securityContext", key})) return own;
  return At(pod_spec, {"securityContext", key});
}

bool IsTrue(const JsonValue* v) { return v != nullptr && *v == JsonValue::Bool(true); }
std::string Show(const JsonValue* v) { return v == nullptr ? "<missing>" : WriteJsonCompact(*v); }

// A resource quantity ("50m", "32Mi", "1") as a number of base units, or nothing for a form this
// manifest has no reason to use.
std::optional<double> Quantity(const JsonValue* v) {
  if (v == nullptr || v->kind != JsonValue::Kind::kString) return std::nullopt;
  const std::string& text = v->text;
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0) return std::nullopt;
  const double number = std::atof(text.substr(0, digits).c_str());
  const std::string suffix = digits == std::string::npos ? "" : text.substr(digits);
  static const std::vector<std::pair<std::string, double>> kScale = {
      {"", 1}, {"m", 1e-3}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9},
      {"Ki", 1024.0}, {"Mi", 1024.0 * 1024}, {"Gi", 1024.0 * 1024 * 1024}};
  for (const auto& [name, scale] : kScale) {
    if (suffix == name) return number * scale;
  }
  return std::nullopt;
}

// Every container of a pod: init, regular and ephemeral ones.
std::vector<const JsonValue*> Containers(const JsonValue& pod_spec) {
  std::vector<const JsonValue*> out;
  for (const char* field : {"initContainers", "containers", "ephemeralContainers"}) {
    const JsonValue* list = At(pod_spec, {field});
    if (list == nullptr || list->kind != JsonValue::Kind::kArray) continue;
    for (const JsonValue& c : list->items) out.push_back(&c);
  }
  return out;
}

class DeployManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::string> text = NewRealSystem()->ReadFile(kManifestPath, kReadLimit);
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

  // The Job's pod spec, or nullptr (with a test failure).
  const JsonValue* PodSpec() const {
    const JsonValue* job = One("Job");
    if (job == nullptr) return nullptr;
    const JsonValue* spec = At(*job, {"spec", "template", "spec"});
    if (spec == nullptr) ADD_FAILURE() << "the Job has no pod spec";
    return spec;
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
  // The in-cluster settings need the token file, so it must be mounted: the pod's setting
  // counts where it has one, else the service account's, else the default (mounted).
  const JsonValue* automount =
      At(*job, {"spec", "template", "spec", "automountServiceAccountToken"});
  if (automount == nullptr) automount = At(*account, {"automountServiceAccountToken"});
  EXPECT_TRUE(automount == nullptr || IsTrue(automount)) << Show(automount);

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

TEST_F(DeployManifestTest, PodMeetsTheRestrictedProfile) {
  const JsonValue* pod = PodSpec();
  ASSERT_NE(nullptr, pod);
  for (const char* host : {"hostNetwork", "hostPID", "hostIPC"}) {
    EXPECT_FALSE(IsTrue(At(*pod, {host}))) << host;
  }
  EXPECT_EQ(nullptr, At(*pod, {"securityContext", "sysctls"}));
  // Volumes only of the kinds the profile allows (none is needed: the token is mounted anyway).
  if (const JsonValue* volumes = At(*pod, {"volumes"})) {
    static const std::set<std::string> kAllowed = {
        "name", "configMap", "csi", "downwardAPI", "emptyDir", "ephemeral",
        "persistentVolumeClaim", "projected", "secret"};
    for (const JsonValue& volume : volumes->items) {
      for (const std::string& key : Keys(volume)) EXPECT_TRUE(kAllowed.contains(key)) << key;
    }
  }

  const std::vector<const JsonValue*> containers = Containers(*pod);
  ASSERT_FALSE(containers.empty());
  for (const JsonValue* c : containers) {
    SCOPED_TRACE(Text(At(*c, {"name"})));
    const JsonValue* non_root = Effective(*pod, *c, "runAsNonRoot");
    EXPECT_TRUE(IsTrue(non_root)) << Show(non_root);
    // A fixed uid and gid other than root's, so that the image's USER does not decide.
    for (const char* id : {"runAsUser", "runAsGroup"}) {
      const JsonValue* v = Effective(*pod, *c, id);
      std::optional<int64_t> number;
      if (v != nullptr && v->kind == JsonValue::Kind::kNumber) number = JsonNumberAsInt64(*v);
      EXPECT_TRUE(number && *number > 0) << id << " " << Show(v);
    }
    const JsonValue* seccomp = Effective(*pod, *c, "seccompProfile");
    const std::string seccomp_type = Text(seccomp == nullptr ? nullptr : At(*seccomp, {"type"}));
    EXPECT_TRUE(seccomp_type == "RuntimeDefault" || seccomp_type == "Localhost") << seccomp_type;
    const JsonValue* apparmor = Effective(*pod, *c, "appArmorProfile");
    EXPECT_NE("Unconfined", Text(apparmor == nullptr ? nullptr : At(*apparmor, {"type"})));
    const JsonValue* selinux = Effective(*pod, *c, "seLinuxOptions");
    if (selinux != nullptr) {
      EXPECT_EQ(nullptr, At(*selinux, {"user"}));
      EXPECT_EQ(nullptr, At(*selinux, {"role"}));
    }

    // Settings only a container has.
    EXPECT_FALSE(IsTrue(At(*c, {"securityContext", "privileged"})));
    EXPECT_EQ("false", Show(At(*c, {"securityContext", "allowPrivilegeEscalation"})));
    EXPECT_TRUE(IsTrue(At(*c, {"securityContext", "readOnlyRootFilesystem"})));
    const std::vector<std::string> drop =
        Texts(At(*c, {"securityContext", "capabilities", "drop"}));
    EXPECT_NE(drop.end(), std::find(drop.begin(), drop.end(), "ALL"))
        << Show(At(*c, {"securityContext", "capabilities"}));
    if (const JsonValue* add = At(*c, {"securityContext", "capabilities", "add"})) {
      for (const std::string& capability : Texts(add)) EXPECT_EQ("NET_BIND_SERVICE", capability);
    }
    const std::string proc_mount = Text(At(*c, {"securityContext", "procMount"}));
    EXPECT_TRUE(proc_mount == "<missing>" || proc_mount == "Default") << proc_mount;
    if (const JsonValue* ports = At(*c, {"ports"})) {
      for (const JsonValue& port : ports->items) EXPECT_EQ(nullptr, At(port, {"hostPort"}));
    }
  }
}

TEST_F(DeployManifestTest, JobIsBoundedInTimeAndResources) {
  const JsonValue* job = One("Job");
  ASSERT_NE(nullptr, job);
  // One run, ended by the cluster if it hangs, and cleaned up some time after it finished.
  EXPECT_EQ("0", Show(At(*job, {"spec", "backoffLimit"})));
  for (const char* field : {"activeDeadlineSeconds", "ttlSecondsAfterFinished"}) {
    const JsonValue* v = At(*job, {"spec", field});
    std::optional<int64_t> seconds;
    if (v != nullptr && v->kind == JsonValue::Kind::kNumber) seconds = JsonNumberAsInt64(*v);
    EXPECT_TRUE(seconds && *seconds > 0) << field << " " << Show(v);
  }

  const JsonValue* pod = PodSpec();
  ASSERT_NE(nullptr, pod);
  for (const JsonValue* c : Containers(*pod)) {
    SCOPED_TRACE(Text(At(*c, {"name"})));
    // The abort message then lands in the pod's status.
    EXPECT_EQ("FallbackToLogsOnError", Text(At(*c, {"terminationMessagePolicy"})));
    for (const char* resource : {"cpu", "memory"}) {
      SCOPED_TRACE(resource);
      const std::optional<double> request = Quantity(At(*c, {"resources", "requests", resource}));
      const std::optional<double> limit = Quantity(At(*c, {"resources", "limits", resource}));
      ASSERT_TRUE(request && limit) << Show(At(*c, {"resources"}));
      EXPECT_GT(*request, 0);
      EXPECT_LE(*request, *limit);
    }
  }
}

TEST_F(DeployManifestTest, EveryObjectCarriesTheAppLabels) {
  const JsonValue* job = One("Job");
  ASSERT_NE(nullptr, job);
  std::vector<const JsonValue*> labelled;
  for (const JsonValue& d : documents_) labelled.push_back(At(d, {"metadata", "labels"}));
  // The pod too, so that its logs and metrics can be selected.
  labelled.push_back(At(*job, {"spec", "template", "metadata", "labels"}));
  for (const JsonValue* labels : labelled) {
    ASSERT_NE(nullptr, labels);
    SCOPED_TRACE(WriteJsonCompact(*labels));
    EXPECT_EQ(PUBLISH_ROUTE_PROJECT, Text(At(*labels, {"app.kubernetes.io/name"})));
    EXPECT_EQ(PUBLISH_ROUTE_PROJECT, Text(At(*labels, {"app.kubernetes.io/instance"})));
    EXPECT_EQ(PUBLISH_ROUTE_VERSION, Text(At(*labels, {"app.kubernetes.io/version"})));
    EXPECT_EQ(*labelled.front(), *labels);
  }
}

// deploy/kustomization.yaml applies the manifest as it ships: it names the manifest as its one
// resource and replaces the Job's image placeholder with a real image of this version.
TEST_F(DeployManifestTest, KustomizationSetsTheJobsImage) {
  Result<std::string> text = NewRealSystem()->ReadFile(kKustomizationPath, kReadLimit);
  ASSERT_TRUE(text.ok()) << text.error().text();
  Result<JsonValue> kustomization = ParseYaml(*text);
  ASSERT_TRUE(kustomization.ok()) << kustomization.error().text();
  EXPECT_EQ("kustomize.config.k8s.io/v1beta1", Text(At(*kustomization, {"apiVersion"})));
  EXPECT_EQ("Kustomization", Text(At(*kustomization, {"kind"})));
  EXPECT_EQ(std::vector<std::string>{BaseName(kManifestPath)},
            Texts(At(*kustomization, {"resources"})));

  const JsonValue* pod = PodSpec();
  ASSERT_NE(nullptr, pod);
  const std::vector<const JsonValue*> containers = Containers(*pod);
  ASSERT_EQ(1u, containers.size());
  const std::string placeholder = Text(At(*containers[0], {"image"}));
  EXPECT_EQ("IMAGE", placeholder);

  const JsonValue* images = At(*kustomization, {"images"});
  ASSERT_NE(nullptr, images);
  ASSERT_EQ(JsonValue::Kind::kArray, images->kind);
  ASSERT_EQ(1u, images->items.size());
  const JsonValue& image = images->items[0];
  EXPECT_EQ(placeholder, Text(At(image, {"name"})));
  // A repository name (a registry host, a path) that is not the placeholder, and the tag of
  // the version the Dockerfile builds.
  const std::string new_name = Text(At(image, {"newName"}));
  EXPECT_NE(placeholder, new_name);
  EXPECT_NE(std::string::npos, new_name.find('/')) << new_name;
  EXPECT_EQ(std::string::npos, new_name.find(':')) << "the tag goes in newTag: " << new_name;
  EXPECT_EQ(PUBLISH_ROUTE_VERSION, Text(At(image, {"newTag"})));
  EXPECT_EQ((std::vector<std::string>{"name", "newName", "newTag"}), Keys(image));
}

// The Dockerfile's instructions, one per entry, with continued lines joined.
std::vector<std::string> DockerInstructions(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(start, end - start), kBlanks);
    start = end + 1;
    if (current.empty() && (line.empty() || line.front() == '#')) continue;
    if (!line.empty() && line.back() == '\\') {
      current += std::string(line.substr(0, line.size() - 1)) + " ";
      continue;
    }
    current += line;
    out.push_back(current);
    current.clear();
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

TEST_F(DeployManifestTest, ImageRunsAsThePodsUser) {
  Result<std::string> dockerfile = NewRealSystem()->ReadFile(kDockerfilePath, kReadLimit);
  ASSERT_TRUE(dockerfile.ok()) << dockerfile.error().text();
  // The USER of the last stage, the one the image is made of.
  std::string user;
  for (const std::string& instruction : DockerInstructions(*dockerfile)) {
    const std::string word = LowerAscii(instruction.substr(0, instruction.find(' ')));
    if (word == "from") user.clear();
    if (word == "user") user = std::string(Trim(instruction.substr(4), kBlanks));
  }

  const JsonValue* pod = PodSpec();
  ASSERT_NE(nullptr, pod);
  const std::vector<const JsonValue*> containers = Containers(*pod);
  ASSERT_EQ(1u, containers.size());
  // Numeric, so that the kubelet can tell that the image's user is not root; and the same as
  // the pod's, so that the image also runs as that user outside the cluster.
  const JsonValue* uid = Effective(*pod, *containers[0], "runAsUser");
  const JsonValue* gid = Effective(*pod, *containers[0], "runAsGroup");
  ASSERT_TRUE(uid != nullptr && gid != nullptr);
  EXPECT_EQ(uid->text + ":" + gid->text, user);
}

}  // namespace
}  // namespace pr
