// The kubeconfig document (version "v1", kind "Config") and its loading from one file.
//
// Only the keys the client settings use are kept; everything else is type-checked where the
// format gives it a type (preferences, extensions, a context's namespace) and otherwise ignored.
// Keys match exactly, case included. After loading, every cluster, user and context records the
// file it came from, and its relative file references are resolved next to that file.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_H_

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/box.h"
#include "base/error.h"
#include "base/json.h"
#include "base/system.h"
#include "cluster/client_settings.h"

namespace pr::cluster {

struct NamedExtension {
  std::string name;
  JsonValue extension;
};

struct KubeconfigCluster {
  std::string server;
  std::string tls_server_name;
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority;       // path
  std::string certificate_authority_data;  // decoded bytes (PEM)
  std::string proxy_url;
  bool disable_compression = false;
  std::vector<NamedExtension> extensions;
  std::string location_of_origin;  // the file it came from; empty for a missing entry
};

struct KubeconfigUser {
  std::string client_certificate;       // path
  std::string client_certificate_data;  // decoded bytes (PEM)
  std::string client_key;               // path
  std::string client_key_data;          // decoded bytes (PEM)
  std::string token;
  std::string token_file;
  std::string impersonate;  // as
  std::string impersonate_uid;
  std::vector<std::string> impersonate_groups;
  std::map<std::string, std::vector<std::string>> impersonate_user_extra;
  std::string username;
  std::string password;
  // Boxed: most users have neither, and a list of users then stays small.
  Box<AuthProvider> auth_provider;
  Box<ExecProvider> exec;  // its `config` stays unset here
  std::vector<NamedExtension> extensions;
  std::string location_of_origin;
};

struct KubeconfigContext {
  std::string cluster;
  std::string user;
  std::string namespace_name;
  std::vector<NamedExtension> extensions;
  std::string location_of_origin;
};

template <class T>
struct Named {
  std::string name;
  T entry;
};

// The three lists are deques: entries are appended one by one while the document is read, and
// a deque grows without moving them, so a large file never holds a list twice in memory (a
// vector's growth does, and leaves the old copies behind as holes in the heap).
struct Kubeconfig {
  std::string api_version;  // "v1" once decoded (also when the document leaves it out)
  std::string kind;         // "Config"
  std::deque<Named<KubeconfigCluster>> clusters;
  std::deque<Named<KubeconfigUser>> users;
  std::deque<Named<KubeconfigContext>> contexts;
  std::string current_context;
  std::vector<NamedExtension> extensions;
  std::vector<NamedExtension> preference_extensions;
};

// The entries a document's current context selects: the context of that name, and the user
// and the cluster it names; nullptr where there is none. Names compare exactly, and an empty
// name is a name like any other: without a context of that name, the user and the cluster
// named "" are selected. The pointers are into `config`.
struct SelectedEntries {
  const Named<KubeconfigContext>* context = nullptr;
  const Named<KubeconfigUser>* user = nullptr;
  const Named<KubeconfigCluster>* cluster = nullptr;
};
SelectedEntries FindSelectedEntries(const Kubeconfig& config);

// The most of a kubeconfig file that is read (before parsing): large multi-cluster files reach
// tens of MB, and an input without end must not grow the process without bound.
inline constexpr size_t kKubeconfigReadLimit = size_t{128} << 20;

// Reads the kubeconfig at `path` (as typed; not empty) through `system`:
// - a path that does not exist: the stat error "stat PATH: no such file or directory";
// - read, YAML and decoding failures: "error loading config file \"PATH\": %v"; a file of
//   more than kKubeconfigReadLimit bytes fails the read ("read PATH: file too large (more than
//   128 MiB)");
// - a file of zero bytes is an empty document;
// - only the selected cluster and user (FindSelectedEntries) keep their "-data" values: those
//   of every other entry are checked as the selected ones are, then dropped;
// - relative certificate-authority, client-certificate, client-key, tokenFile and an exec
//   command holding "/" are joined to the file's absolute directory and cleaned; when that
//   directory cannot be determined: "could not determine the absolute path of config file
//   PATH: %v".
Result<Kubeconfig> LoadKubeconfigFile(const std::string& path, System& system);

// The resolution step of LoadKubeconfigFile on its own: the references of every cluster and
// user are resolved against the directory of `path`, which `system` makes absolute (against
// its working directory) when it is relative.
Result<void> ResolveLocalPaths(const std::string& path, System& system, Kubeconfig& config);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_H_
