#include "cluster/settings/kubeconfig_settings.h"

#include <string>

#include "base/quote.h"
#include "base/unicode.h"
#include "base/url.h"

namespace pr::cluster {
namespace {

constexpr std::string_view kExecExtensionName = "client.authentication.k8s.io/exec";

bool IsAllowedInHint(char32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;  // tab, line breaks: wanted although controls
  return IsGraphic(c) || IsSeparator(c);
}

// Copies only what is set, so an empty value never clears one already there.
void SetIfNotEmpty(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

void ApplyImpersonation(const KubeconfigUser& user, ClientSettings& s) {
  if (user.impersonate.empty()) return;
  s.impersonate.user_name = user.impersonate;
  s.impersonate.uid = user.impersonate_uid;
  s.impersonate.groups = user.impersonate_groups;
  s.impersonate.extra = user.impersonate_user_extra;
}

Result<void> ApplyUserCredentials(const Selection& sel, System& system, ClientSettings& s) {
  const KubeconfigUser& user = sel.user;
  if (!user.token.empty()) {
    s.bearer_token = user.token;
    SetIfNotEmpty(s.bearer_token_file, user.token_file);
  } else if (!user.token_file.empty()) {
    auto token = system.ReadFile(user.token_file, kReadLimit);
    if (!token.ok()) return token.error();
    // Kept as read; the transport trims it when it reads the file itself.
    s.bearer_token = std::move(*token);
    s.bearer_token_file = user.token_file;
  }
  ApplyImpersonation(user, s);
  if (!user.client_certificate.empty() || !user.client_certificate_data.empty()) {
    SetIfNotEmpty(s.tls.cert_file, user.client_certificate);
    SetIfNotEmpty(s.tls.cert_data, user.client_certificate_data);
    SetIfNotEmpty(s.tls.key_file, user.client_key);
    SetIfNotEmpty(s.tls.key_data, user.client_key_data);
  }
  if (!user.username.empty() || !user.password.empty()) {
    SetIfNotEmpty(s.username, user.username);
    SetIfNotEmpty(s.password, user.password);
  }
  if (user.auth_provider) s.auth_provider = *user.auth_provider;
  if (user.exec) {
    ExecProvider exec = *user.exec;
    exec.install_hint = CleanInstallHint(exec.install_hint);
    for (const NamedExtension& ext : sel.cluster.extensions) {
      if (ext.name == kExecExtensionName) exec.config = ext.extension;
    }
    s.exec_provider = std::move(exec);
  }
  return Ok();
}

void ApplyServerIdentification(const KubeconfigCluster& cluster, ClientSettings& s) {
  SetIfNotEmpty(s.tls.ca_file, cluster.certificate_authority);
  SetIfNotEmpty(s.tls.ca_data, cluster.certificate_authority_data);
  if (cluster.insecure_skip_tls_verify) s.tls.insecure = true;
  SetIfNotEmpty(s.tls.server_name, cluster.tls_server_name);
}

}  // namespace

bool IsHttpsHost(const std::string& host) {
  const std::string h = host.empty() ? "localhost" : host;
  auto url = ParseUrl(h);
  if (!url.ok() || url->scheme.empty() || url->host.empty()) url = ParseUrl("http://" + h);
  return url.ok() && url->scheme == "https";
}

std::string CleanInstallHint(std::string_view hint) {
  std::string out;
  for (size_t i = 0; i < hint.size();) {
    Utf8Char c = DecodeUtf8At(hint, i);
    if (c.width == 0) {
      // A byte that is not UTF-8 reads as U+FFFD, a symbol, and so stays as that character.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (IsAllowedInHint(c.code_point)) {
      out.append(hint.substr(i, c.width));
    } else {
      out += FormatCodePoint(c.code_point);
    }
    i += c.width;
  }
  return out;
}

Result<ClientSettings> BuildClientSettings(const Selection& sel, System& system) {
  const KubeconfigCluster& cluster = sel.cluster;
  ClientSettings s;
  s.host = cluster.server;
  if (!cluster.proxy_url.empty()) {
    auto proxy = ParseProxyUrl(cluster.proxy_url);
    if (!proxy.ok()) return proxy.error();
    s.proxy_url = proxy->String();
  }
  s.disable_compression = cluster.disable_compression;
  // A server with a path keeps the path but not a query (or a "#..." that the request-target
  // reading leaves in the path, escaped).
  if (auto url = ParseRequestUrl(s.host); url.ok() && url->opaque.empty() && url->path.size() > 1) {
    url->raw_query.clear();
    url->force_query = false;
    url->fragment.clear();
    url->raw_fragment.clear();
    s.host = url->String();
  }
  ApplyImpersonation(sel.user, s);
  // Credentials and TLS values go to https servers only; plain http gets none of them.
  if (!IsHttpsHost(s.host)) return s;
  if (auto r = ApplyUserCredentials(sel, system, s); !r.ok()) return r.error();
  ApplyServerIdentification(cluster, s);
  return s;
}

}  // namespace pr::cluster
