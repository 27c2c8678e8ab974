/*
 * Turns a parsed kubeconfig into one self-contained Selection, then gathers everything wrong with
 * it into a list of errors. SelectEntries copies the chosen entries, ValidateSelection passes them
 * through the user checks and then the cluster checks, and CombineFindings folds the resulting
 * list into a single text. The checks share nothing but the findings vector they append to, so the
 * order of the calls is the order of the messages. A failed check adds its finding and lets the
 * later ones run, so one pass reports several problems together. Files are touched only through
 * the System passed in.
 */
#include "cluster/settings/kubeconfig_validate.h"

#include <set>
#include <string>
#include <vector>

#include "base/quote.h"

namespace pr::cluster {
namespace {

// How the proxy-url findings show a password in the proxy URL.
constexpr std::string_view kProxyPasswordMask = "xxxxx";

// Adds a finding that wraps `cause`, whose text already stands inside `text`.
void AddWrapped(std::vector<Error>& findings, std::string text, const Error& cause) {
  findings.push_back(Error::Wrap(std::move(text), cause));
}

void ValidateClientCertificate(const std::string& name, const KubeconfigUser& user, System& system,
                               std::vector<Error>& findings) {
  // Without a certificate the method is not in use, so the key fields are not looked at: a user
  // with only a client key gets no finding here and the key file is not opened.
  if (user.client_certificate.empty() && user.client_certificate_data.empty()) return;
  // Giving both forms is a finding like the others, even though its text says which one would win.
  if (!user.client_certificate.empty() && !user.client_certificate_data.empty()) {
    findings.emplace_back("client-cert-data and client-cert are both specified for " + name +
                          ". client-cert-data will override.");
  }
  if (!user.client_key.empty() && !user.client_key_data.empty()) {
    findings.emplace_back("client-key-data and client-key are both specified for " + name +
                          "; client-key-data will override");
  }
  if (user.client_key.empty() && user.client_key_data.empty()) {
    findings.emplace_back("client-key-data or client-key must be specified for " + name +
                          " to use the clientCert authentication method.");
  }
  // The file is checked even when inline data is present too. A user with both forms and an
  // unreadable file therefore gets two findings for the certificate.
  if (!user.client_certificate.empty()) {
    if (auto r = system.CheckReadable(user.client_certificate); !r.ok()) {
      AddWrapped(findings,
                 "unable to read client-cert " + user.client_certificate + " for " + name +
                     " due to " + r.error().text(),
                 r.error());
    }
  }
  if (!user.client_key.empty()) {
    if (auto r = system.CheckReadable(user.client_key); !r.ok()) {
      AddWrapped(findings,
                 "unable to read client-key " + user.client_key + " for " + name + " due to " +
                     r.error().text(),
                 r.error());
    }
  }
}

void ValidateExec(const std::string& name, const KubeconfigUser& user,
                  std::vector<Error>& findings) {
  if (!user.exec) return;
  const ExecProvider& exec = *user.exec;
  if (user.auth_provider) {
    findings.emplace_back(
        "authProvider cannot be provided in combination with an exec plugin for " + name);
  }
  if (exec.command.empty()) {
    findings.emplace_back("command must be specified for " + name +
                          " to use exec authentication plugin");
  }
  if (exec.api_version.empty()) {
    findings.emplace_back("apiVersion must be specified for " + name +
                          " to use exec authentication plugin");
  }
  // Each nameless variable adds the same text again; CombineFindings later shows it once.
  for (const ExecEnvVar& var : exec.env) {
    if (var.name.empty()) {
      findings.emplace_back("env variable name must be specified for " + name +
                            " to use exec authentication plugin");
    }
  }
  // The three modes are matched exactly, so "never" is reported as invalid. An empty mode gets its
  // own text instead of the invalid one.
  const std::string& mode = exec.interactive_mode;
  if (mode.empty()) {
    findings.emplace_back("interactiveMode must be specified for " + name +
                          " to use exec authentication plugin");
  } else if (mode != "Never" && mode != "IfAvailable" && mode != "Always") {
    findings.emplace_back("invalid interactiveMode for " + name + ": " + Quote(mode));
  }
}

void ValidateUser(const std::string& name, const KubeconfigUser& user, System& system,
                  std::vector<Error>& findings) {
  ValidateClientCertificate(name, user, system, findings);
  ValidateExec(name, user, findings);
  // Client certificates and exec plugins may accompany a token or a password; only these two
  // exclude each other.
  std::vector<std::string> methods;
  if (!user.token.empty()) methods.push_back("token");
  // Either half of the pair counts as basic authentication, so a token plus a lone username is
  // already a conflict.
  if (!user.username.empty() || !user.password.empty()) methods.push_back("basicAuth");
  if (methods.size() > 1) {
    findings.emplace_back("more than one authentication method found for " + name + "; found " +
                          FormatList(methods) + ", only one is allowed");
  }
  // The extra impersonation fields only qualify an impersonated user, so any of them without that
  // user is a finding.
  if ((!user.impersonate_uid.empty() || !user.impersonate_groups.empty() ||
       !user.impersonate_user_extra.empty()) &&
      user.impersonate.empty()) {
    findings.emplace_back("requesting uid, groups or user-extra for " + name +
                          " without impersonating a user");
  }
}

void ValidateCluster(const Selection& s, System& system, std::vector<Error>& findings) {
  if (!s.cluster_found) {
    findings.emplace_back(std::string(kNoServerFinding));
    // A missing cluster leaves an empty entry, so going on would add a second, misleading finding
    // about its server.
    return;
  }
  const KubeconfigCluster& cluster = s.cluster;
  const std::string& name = s.cluster_name;
  // A cluster entry may be found under the empty name, and quoting that name would tell the reader
  // nothing; hence the separate text.
  if (cluster.server.empty()) {
    findings.emplace_back(name.empty() ? "default cluster has no server defined"
                                       : "no server found for cluster " + Quote(name));
  }
  if (!cluster.proxy_url.empty()) {
    if (auto proxy = ParseProxyUrl(cluster.proxy_url); !proxy.ok()) {
      // The URL is masked here because the finding quotes it a second time, next to the text of
      // ParseProxyUrl, which does its own masking.
      AddWrapped(findings,
                 "invalid 'proxy-url' " +
                     Quote(RedactUrlPassword(cluster.proxy_url, kProxyPasswordMask)) +
                     " for cluster " + Quote(name) + ": " + proxy.error().text(),
                 proxy.error());
    }
  }
  if (!cluster.certificate_authority.empty() && !cluster.certificate_authority_data.empty()) {
    findings.emplace_back(
        "certificate-authority-data and certificate-authority are both specified for " + name +
        ". certificate-authority-data will override.");
  }
  if (!cluster.certificate_authority.empty()) {
    if (auto r = system.CheckReadable(cluster.certificate_authority); !r.ok()) {
      AddWrapped(findings,
                 "unable to read certificate-authority " + cluster.certificate_authority + " for " +
                     name + " due to " + r.error().text(),
                 r.error());
    }
  }
}

}  // namespace

Selection SelectEntries(const Kubeconfig& config) {
  const SelectedEntries selected = FindSelectedEntries(config);
  Selection s;
  s.context_name = config.current_context;
  if (selected.context) {
    s.context_found = true;
    s.context = selected.context->entry;
  }
  // Both names come from the copied context, so this must follow the copy above. There is no found
  // flag for the user: a missing one stays empty and passes ValidateUser without a finding,
  // whereas a missing cluster is reported.
  s.user_name = s.context.user;
  if (selected.user) s.user = selected.user->entry;
  s.cluster_name = s.context.cluster;
  if (selected.cluster) {
    s.cluster_found = true;
    s.cluster = selected.cluster->entry;
  }
  return s;
}

std::vector<Error> ValidateSelection(const Selection& s, System& system) {
  std::vector<Error> findings;
  // An empty current context is not an error in itself; only a name that leads nowhere is. The
  // user and cluster are checked in either case.
  if (!s.context_name.empty() && !s.context_found) {
    findings.emplace_back("context was not found for specified context: " + s.context_name);
  }
  ValidateUser(s.user_name, s.user, system, findings);
  ValidateCluster(s, system, findings);
  return findings;
}

std::string CombineFindings(const std::vector<Error>& findings) {
  // A single finding is returned bare, without brackets. An empty list is not caught here and ends
  // up as "[]".
  if (findings.size() == 1) return findings[0].text();
  std::set<std::string> seen;
  std::string joined;
  for (const Error& finding : findings) {
    if (!seen.insert(finding.text()).second) continue;
    // The size is read after the insert, so it is 1 for the first text and no separator is
    // written. The texts "a", "b", "a" give "[a, b]", while "a", "a" gives plain "a".
    if (seen.size() > 1) joined += ", ";
    joined += finding.text();
  }
  return seen.size() == 1 ? joined : "[" + joined + "]";
}

Result<Url> ParseProxyUrl(std::string_view value) {
  auto url = ParseUrl(value);
  if (!url.ok()) {
    return Error::Wrap("could not parse: " + RedactUrlPassword(value, kProxyPasswordMask),
                       url.error());
  }
  // The comparison is exact, and a URL that parses with an empty scheme is refused here as well.
  if (url->scheme != "http" && url->scheme != "https" && url->scheme != "socks5") {
    return Error("unsupported scheme " + Quote(url->scheme) + ", must be http, https, or socks5");
  }
  return url;
}

}  // namespace pr::cluster
