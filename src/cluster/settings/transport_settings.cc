/*
 * Turns the client settings and a few environment variables into the values an HTTP client is made
 * from. MakeTlsConfig comes first: it reads and checks the TLS material and yields no
 * configuration when no TLS field is set. Its result then goes into MakeTransportOptions, where
 * the mere presence of a configuration, or a proxy in the settings, selects a transport of its own
 * and brings the HTTP/2 variables into play.
 */
#include "cluster/settings/transport_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "base/host_name.h"
#include "base/log.h"
#include "base/quote.h"
#include "base/strings.h"
#include "http/tls_openssl.h"

namespace pr::cluster {
namespace {

// Data and file may be mixed, so cert_data with key_file is a pair. A certificate without a key is
// not.
bool HasCertPair(const TlsSettings& tls) {
  return (!tls.cert_data.empty() || !tls.cert_file.empty()) &&
         (!tls.key_data.empty() || !tls.key_file.empty());
}

// Inline data, else the file's content, else "".
Result<std::string> DataOrFile(const std::string& data, const std::string& file, System& system) {
  if (!data.empty()) return data;
  if (file.empty()) return std::string();
  return system.ReadFile(file, kReadLimit);
}

// The seconds of one health variable: the default when unset or empty, and the default with a
// warning line when the value is not an integer.
std::chrono::seconds HealthSeconds(System& system, const char* name, int fallback) {
  std::optional<std::string> value = system.LookupEnv(name);
  if (!value || value->empty()) return std::chrono::seconds(fallback);
  // Zero and negative numbers are returned as they are, for the caller to interpret. So "0" gives
  // 0 without a warning, while "x" gives the default with one.
  Result<int64_t> parsed = ParseInteger(*value, INT_MIN, INT_MAX);
  if (!parsed.ok()) {
    PR_LOG_WARNING(fmt::format("Illegal {}({}): parsing {}: {}. Default value {} is used", name,
                               Quote(*value), Quote(*value), parsed.error().text(), fallback));
    return std::chrono::seconds(fallback);
  }
  return std::chrono::seconds(*parsed);
}

}  // namespace

bool HasTlsFields(const TlsSettings& tls) {
  return !tls.ca_data.empty() || !tls.ca_file.empty() || HasCertPair(tls) || tls.insecure ||
         !tls.server_name.empty() || !tls.next_protos.empty();
}

Result<std::optional<http::TlsConfig>> MakeTlsConfig(const TlsSettings& tls, System& system) {
  if (!HasTlsFields(tls)) return std::optional<http::TlsConfig>();
  // The CA is read before the check against the insecure flag, so an unreadable CA file is
  // reported as such even when both are set.
  Result<std::string> ca = DataOrFile(tls.ca_data, tls.ca_file, system);
  if (!ca.ok()) return ca.error();
  std::string cert, key;
  bool pair = HasCertPair(tls);
  if (pair) {
    // Both halves are read even for a pair of two files, whose content is not used below: an
    // unreadable file then fails here and not at a later handshake.
    Result<std::string> c = DataOrFile(tls.cert_data, tls.cert_file, system);
    if (!c.ok()) return c.error();
    Result<std::string> k = DataOrFile(tls.key_data, tls.key_file, system);
    if (!k.ok()) return k.error();
    cert = std::move(*c);
    key = std::move(*k);
  }
  bool has_ca = !tls.ca_data.empty() || !tls.ca_file.empty();
  if (has_ca && tls.insecure) {
    return Error("specifying a root certificates file with the insecure flag is not allowed");
  }

  // The name goes into the handshake and the certificate check as it is: a value that is no
  // name (a NUL would cut it, blanks or line breaks would make it another name) is refused
  // here, before anything is dialled.
  if (!tls.server_name.empty() && !IsHostNameOrIpAddress(tls.server_name)) {
    return Error(fmt::format("tls-server-name {} is neither a host name nor an IP address",
                             Quote(tls.server_name)));
  }

  http::TlsConfig config;
  config.insecure = tls.insecure;
  config.server_name = tls.server_name;
  config.next_protos = tls.next_protos;
  if (has_ca) {
    Result<std::string> roots = http::ParseRootCertificates(*ca);
    if (!roots.ok()) {
      return Error::Wrap("unable to load root certificates: " + roots.error().text(),
                         roots.error());
    }
    config.root_pem = std::move(*roots);
  }
  // Only a pair made of two files can be loaded again later. With inline data for either half the
  // pair is fixed: for cert_data with key_file, the key content read above is kept and checked
  // against the certificate now.
  if (pair && tls.cert_data.empty() && tls.key_data.empty()) {
    config.client_certificate =
        std::make_shared<http::FilePairSource>(tls.cert_file, tls.key_file, system);
  } else if (pair) {
    http::ClientCertificate inline_pair{std::move(cert), std::move(key)};
    if (Result<void> checked = http::CheckKeyPair(inline_pair); !checked.ok()) {
      return checked.error();
    }
    config.client_certificate = std::make_shared<http::FixedPairSource>(std::move(inline_pair));
  }
  return std::optional<http::TlsConfig>(std::move(config));
}

http::TransportOptions MakeTransportOptions(const ClientSettings& settings,
                                            std::optional<http::TlsConfig> tls, System& system) {
  http::TransportOptions options;
  options.timeout = settings.timeout;
  options.own_transport = tls.has_value() || !settings.proxy_url.empty();
  if (!settings.proxy_url.empty())
    options.fixed_proxy = http::NormalizeProxyUrl(settings.proxy_url);
  options.proxy_env = http::ReadProxyEnvironment(system);
  // For the default transport the remaining steps are skipped, so disable_compression and the
  // HTTP/2 variables are not looked at.
  if (!options.own_transport) return options;

  options.compression = !settings.disable_compression;
  // Any non-empty value counts, even "0" or "false", and it wins over an "h2" among the next
  // protocols.
  std::optional<std::string> disable = system.LookupEnv("DISABLE_HTTP2");
  if (disable && !disable->empty()) {
    PR_LOG_INFO("HTTP2 has been explicitly disabled");
    options.offer_http2 = false;
  } else if (tls && !tls->next_protos.empty()) {
    options.offer_http2 =
        std::find(tls->next_protos.begin(), tls->next_protos.end(), "h2") != tls->next_protos.end();
  }
  if (options.offer_http2) {
    // Read only when HTTP/2 is offered, so an illegal value causes no warning otherwise. Zero or
    // less leaves the option untouched.
    std::chrono::seconds idle = HealthSeconds(system, "HTTP2_READ_IDLE_TIMEOUT_SECONDS", 30);
    std::chrono::seconds ping = HealthSeconds(system, "HTTP2_PING_TIMEOUT_SECONDS", 15);
    if (idle.count() > 0) options.health_read_idle = idle;
    if (ping.count() > 0) options.health_ping_timeout = ping;
  }
  // Moved last, because next_protos is still read from it above.
  options.tls = std::move(tls);
  return options;
}

}  // namespace pr::cluster
