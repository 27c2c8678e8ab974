// Client settings: everything needed to reach and authenticate to the Kubernetes API server,
// loaded from a kubeconfig file or from the in-cluster service account.
//
// A plain value record; copies may share what it refers to, since nothing changes it once
// built. LoadClientSettings is called once by the run; its error text becomes the abort message.
#ifndef PUBLISH_ROUTE_CLUSTER_CLIENT_SETTINGS_H_
#define PUBLISH_ROUTE_CLUSTER_CLIENT_SETTINGS_H_

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/meta/group_version.h"
#include "base/error.h"
#include "base/json.h"
#include "base/system.h"

namespace pr::scheme {
class SerializerSet;
}

namespace pr::cluster {

struct ExecEnvVar {
  std::string name;
  std::string value;
  bool operator==(const ExecEnvVar&) const = default;
};

// The kubeconfig user's `exec` entry, with the cluster's plugin configuration object.
struct ExecProvider {
  std::string command;  // resolved next to the kubeconfig when it contains "/"
  std::vector<std::string> args;
  std::vector<ExecEnvVar> env;
  std::string api_version;
  std::string install_hint;  // cleaned: non-printable characters replaced by their U+XXXX form
  bool provide_cluster_info = false;
  std::string interactive_mode;  // "Never", "IfAvailable" or "Always"
  // The cluster extension "client.authentication.k8s.io/exec", if present.
  std::optional<JsonValue> config;
  bool operator==(const ExecProvider&) const = default;
};

struct AuthProvider {
  std::string name;
  std::map<std::string, std::string> config;
};

struct Impersonation {
  std::string user_name;
  std::string uid;
  std::vector<std::string> groups;
  std::map<std::string, std::vector<std::string>> extra;
  bool empty() const { return user_name.empty() && uid.empty() && groups.empty() && extra.empty(); }
};

struct TlsSettings {
  bool insecure = false;
  std::string server_name;
  std::string cert_file;  // client certificate
  std::string key_file;   // client key
  std::string ca_file;
  std::string cert_data;  // PEM bytes
  std::string key_data;
  std::string ca_data;
  std::vector<std::string> next_protos;
};

struct ContentSettings {
  std::string accept_content_types;
  std::string content_type;
  meta::GroupVersion group_version;
  std::shared_ptr<const scheme::SerializerSet> serializers;
};

struct ClientSettings {
  std::string host;  // the API server's URL (scheme, host, optional port and path)
  std::string api_path;
  ContentSettings content;
  std::string username;
  std::string password;
  std::string bearer_token;
  std::string bearer_token_file;
  Impersonation impersonate;
  std::optional<AuthProvider> auth_provider;
  std::optional<ExecProvider> exec_provider;
  TlsSettings tls;
  std::string user_agent;
  bool disable_compression = false;
  float qps = 0;
  int burst = 0;
  std::chrono::nanoseconds timeout{0};  // 0: no time limit
  std::string proxy_url;  // one proxy for every request (validated http/https/socks5); "" none
};

// Where loaded settings came from, so that an abort can say which cluster refused. Holds no
// credential: the server URL's password is masked (RedactUrlPassword).
struct SettingsSource {
  std::string kubeconfig_file{};  // the kubeconfig read, made absolute; "" when none was read
  bool in_cluster = false;        // the pod's service account; `server` is then its address
  // The kubeconfig's selection, when not in-cluster: the current context, the cluster and
  // user entries it names (as named, also when no entry of that name exists).
  std::string context{};
  std::string cluster{};
  std::string user{};
  std::string server{};
};

// Settings from the kubeconfig at `path`, or the in-cluster settings (the pod's service
// account) when `path` is empty; files and the environment are `system`'s. May write warning
// and error log lines on the way. On success `*source`, when given, tells where the settings
// came from; on failure it is left as it was.
Result<ClientSettings> LoadClientSettings(const std::string& path, System& system,
                                          SettingsSource* source = nullptr);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CLIENT_SETTINGS_H_
