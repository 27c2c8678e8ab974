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

ServiceAddress ReadServiceAddress(const InClusterSource& source) {
  return {source.lookup_env("KUBERNETES_SERVICE_HOST").value_or(""),
          source.lookup_env("KUBERNETES_SERVICE_PORT").value_or("")};
}

}  // namespace

Result<ClientSettings> InClusterSettingsFrom(const InClusterSource& source) {
  ServiceAddress address = ReadServiceAddress(source);
  if (address.host.empty() || address.port.empty()) {
    return Error(
        "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and "
        "KUBERNETES_SERVICE_PORT must be defined");
  }
  const std::string token_path = source.root + kServiceAccountTokenPath;
  auto token = ReadWholeFile(token_path);
  if (!token.ok()) return token.error();

  ClientSettings settings;
  // An unusable CA file is no reason to give up: the server is then checked against the
  // system's trusted roots, and the log line tells why.
  const std::string ca_path = source.root + kServiceAccountCaPath;
  if (auto ca = CheckCaFile(ca_path); !ca.ok()) {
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

bool InClusterPossible(const InClusterSource& source) {
  ServiceAddress address = ReadServiceAddress(source);
  if (address.host.empty() || address.port.empty()) return false;
  auto status = StatPath(source.root + kServiceAccountTokenPath);
  return status.ok() && !status->is_directory;
}

Result<ClientSettings> InClusterSettings() { return InClusterSettingsFrom(InClusterSource{}); }

}  // namespace pr::cluster
