#include "cluster/settings/in_cluster.h"

#include <string>

#include "base/log.h"
#include "cluster/settings/in_cluster_ca.h"

namespace pr::cluster {
namespace {

struct ServiceAddress {
  std::string host;
  std::string port;
};

ServiceAddress ReadServiceAddress(System& system) {
  return {system.LookupEnv("KUBERNETES_SERVICE_HOST").value_or(""),
          system.LookupEnv("KUBERNETES_SERVICE_PORT").value_or("")};
}

}  // namespace

Result<ClientSettings> InClusterSettings(System& system) {
  ServiceAddress address = ReadServiceAddress(system);
  if (address.host.empty() || address.port.empty()) {
    return Error(
        "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and "
        "KUBERNETES_SERVICE_PORT must be defined");
  }
  const std::string token_path = kServiceAccountTokenPath;
  auto token = system.ReadFile(token_path, kReadLimit);
  if (!token.ok()) return token.error();

  ClientSettings settings;
  // An unusable CA file is no reason to give up: the server is then checked against the
  // system's trusted roots, and the log line tells why.
  const std::string ca_path = kServiceAccountCaPath;
  if (auto ca = CheckCaFile(ca_path, system); !ca.ok()) {
    PR_LOG_ERROR("Expected to load root CA config from " + ca_path +
                 ", but got err: " + ca.error().text());
  } else {
    settings.tls.ca_file = ca_path;
  }
  const bool ipv6 = address.host.find(':') != std::string::npos;
  settings.host =
      "https://" + (ipv6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
  settings.bearer_token = std::move(*token);  // untrimmed; the transport trims what it sends
  settings.bearer_token_file = token_path;
  return settings;
}

bool InClusterPossible(System& system) {
  ServiceAddress address = ReadServiceAddress(system);
  if (address.host.empty() || address.port.empty()) return false;
  auto status = system.Stat(kServiceAccountTokenPath);
  return status.ok() && !status->is_directory;
}

}  // namespace pr::cluster
