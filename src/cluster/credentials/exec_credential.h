// The ExecCredential objects exchanged with a credential plugin (API group
// "client.authentication.k8s.io"): the input written into KUBERNETES_EXEC_INFO and the answer
// read from the plugin's standard output.
//
// The plugin's output may hold a token or a private key, so no error text made here ever
// quotes a value from it: errors name the field and what is wrong with it.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CREDENTIAL_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CREDENTIAL_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace pr::cluster {

inline constexpr char kExecApiVersionV1[] = "client.authentication.k8s.io/v1";
inline constexpr char kExecApiVersionV1Beta1[] = "client.authentication.k8s.io/v1beta1";
inline constexpr char kExecInfoEnv[] = "KUBERNETES_EXEC_INFO";
inline constexpr char kExecClusterExtension[] = "client.authentication.k8s.io/exec";

// The cluster as a plugin with provideClusterInfo sees it.
struct ExecCluster {
  std::string server;
  std::string tls_server_name;
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority_data;  // PEM bytes (Base64 in the JSON form)
  std::string proxy_url;
  bool disable_compression = false;
  std::optional<JsonValue> config;  // the cluster's plugin configuration object
  bool operator==(const ExecCluster&) const = default;
};

// The plugin's input: {"kind":"ExecCredential","apiVersion":...,"spec":{...}} as compact JSON
// with a final line feed. Its "spec" member holds "cluster" (when `cluster` is set; fields named
// as in the kubeconfig, all but "server" left out when empty) and "interactive". A configuration
// object that cannot be written as JSON (a number that is not a JSON number) fails with
// "encode ExecCredentials: %v".
Result<std::string> EncodeExecCredential(std::string_view api_version, bool interactive,
                                         const std::optional<ExecCluster>& cluster);

// What the plugin answered, checked: a token, or a certificate and key, or all three.
struct ExecCredentialStatus {
  std::string token;
  std::string client_certificate_data;  // PEM
  std::string client_key_data;          // PEM
  std::optional<std::chrono::system_clock::time_point> expiration;
};

// Decodes the plugin's standard output for the configured `api_version`. Errors:
// "decoding stdout: %v" (not JSON, not an object, no kind or apiVersion, another kind, a field
// of the wrong type, a bad expirationTimestamp), "exec plugin is configured to use API version
// %s, plugin returned version %s", "exec plugin didn't return a status field", "exec plugin
// didn't return a token or cert/key pair", "exec plugin returned only certificate or key, not
// both". Unknown fields are ignored; of a repeated key the last counts.
Result<ExecCredentialStatus> DecodeExecCredential(std::string_view api_version,
                                                  std::string_view output);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_CREDENTIAL_H_
