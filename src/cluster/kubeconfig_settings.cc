/*
 * Turns the cluster and user chosen from a kubeconfig into ClientSettings. BuildClientSettings
 * settles proxy and host first, because the final host decides, through IsHttpsHost, whether the
 * credential and TLS helpers run at all. The helpers write into one settings object and mostly
 * copy only non-empty values. Reading a token file or parsing the proxy URL can fail, and then no
 * settings are returned.
 */
#include "cluster/kubeconfig_settings.h"

#include <utf8proc.h>

#include <string>

#include "base/quote.h"
#include "base/sys.h"
#include "base/url.h"

namespace pr::cluster {
namespace {

constexpr std::string_view kExecExtensionName = "client.authentication.k8s.io/exec";

// Lets through letters, marks, numbers, punctuation, symbols and separators. What falls to the
// default, such as control, format, private use and unassigned code points, is escaped by the
// caller; ESC (0x1B) is one example, being a control outside 0x09 to 0x0D.
bool IsAllowedInHint(utf8proc_int32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;  // tab, line breaks: wanted although controls
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

// Copies only what is set, so an empty value never clears one already there.
void SetIfNotEmpty(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

// The user name is the switch: without it, a uid, groups or extras in the kubeconfig are ignored.
void ApplyImpersonation(const KubeconfigUser& user, ClientSettings& s) {
  if (user.impersonate.empty()) return;
  s.impersonate.user_name = user.impersonate;
  s.impersonate.uid = user.impersonate_uid;
  s.impersonate.groups = user.impersonate_groups;
  s.impersonate.extra = user.impersonate_user_extra;
}

// An inline token takes precedence over a token file: the file is then not read here and only its
// path is passed on. With a file alone, its content becomes the token, and a failed read fails the
// whole build.
Result<void> ApplyUserCredentials(const Selection& sel, ClientSettings& s) {
  const KubeconfigUser& user = sel.user;
  if (!user.token.empty()) {
    s.bearer_token = user.token;
    SetIfNotEmpty(s.bearer_token_file, user.token_file);
  } else if (!user.token_file.empty()) {
    auto token = ReadWholeFile(user.token_file);
    if (!token.ok()) return token.error();
    // Kept as read; the transport trims it when it reads the file itself.
    s.bearer_token = std::move(*token);
    s.bearer_token_file = user.token_file;
  }
  ApplyImpersonation(user, s);
  // Key values count only together with a certificate; a key on its own is dropped.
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
  if (user.auth_provider) s.auth_provider = user.auth_provider;
  if (user.exec) {
    // Works on a copy, so the hint and config changes leave the selection untouched.
    ExecProvider exec = *user.exec;
    exec.install_hint = CleanInstallHint(exec.install_hint);
    for (const NamedExtension& ext : sel.cluster.extensions) {
      // The plugin's config comes from the cluster, not the user. If the name occurs twice, the
      // last one wins.
      if (ext.name == kExecExtensionName) exec.config = ext.extension;
    }
    s.exec_provider = std::move(exec);
  }
  return Ok();
}

void ApplyServerIdentification(const KubeconfigCluster& cluster, ClientSettings& s) {
  SetIfNotEmpty(s.tls.ca_file, cluster.certificate_authority);
  SetIfNotEmpty(s.tls.ca_data, cluster.certificate_authority_data);
  // Can only switch the flag on; a false value leaves the setting as it was.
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

// Walks the hint one code point at a time. Allowed ones are copied as their original bytes, others
// are replaced by printable escapes.
std::string CleanInstallHint(std::string_view hint) {
  std::string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(hint.data());
  size_t i = 0;
  while (i < hint.size()) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(hint.size() - i), &c);
    if (n <= 0) {
      // A byte that is not UTF-8 reads as U+FFFD, a symbol, and so stays as that character.
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte so that decoding can resume at the next valid character; the
      // bytes FF FE therefore give two replacement characters.
      ++i;
      continue;
    }
    if (IsAllowedInHint(c)) {
      out.append(hint.substr(i, static_cast<size_t>(n)));
    } else {
      out += FormatCodePoint(static_cast<char32_t>(c));
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

Result<ClientSettings> BuildClientSettings(const Selection& sel) {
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
  // Done before the https check, so impersonation also applies to plain http servers. For https,
  // ApplyUserCredentials sets the same values again.
  ApplyImpersonation(sel.user, s);
  // Credentials and TLS values go to https servers only; plain http gets none of them.
  if (!IsHttpsHost(s.host)) return s;
  if (auto r = ApplyUserCredentials(sel, s); !r.ok()) return r.error();
  ApplyServerIdentification(cluster, s);
  return s;
}

}  // namespace pr::cluster
