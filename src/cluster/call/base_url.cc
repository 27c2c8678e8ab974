#include "cluster/call/base_url.h"

#include <fmt/format.h>

#include "base/path.h"
#include "base/quote.h"

namespace pr::cluster {
namespace {

// Looks only at which fields are set; no file is opened here.
bool DefaultsToTls(const TlsSettings& tls) {
  return !tls.ca_file.empty() || !tls.ca_data.empty() || !tls.cert_file.empty() ||
         !tls.cert_data.empty() || tls.insecure;
}

}  // namespace

Result<ServerLocation> LocateServer(const ClientSettings& settings) {
  const std::string host = settings.host.empty() ? "localhost" : settings.host;
  Result<Url> parsed = ParseUrl(host);
  if (!parsed.ok() || parsed->scheme.empty() || parsed->host.empty()) {
    const std::string scheme_prefix = DefaultsToTls(settings.tls) ? "https://" : "http://";
    parsed = ParseUrl(scheme_prefix + host);
    if (!parsed.ok()) return parsed.error();
    if (!parsed->path.empty() && parsed->path != "/") {
      // Shown without a password: redacting the text the parser saw finds the user info also
      // when the host has no scheme of its own.
      const std::string shown =
          RedactUrlPassword(scheme_prefix + host).substr(scheme_prefix.size());
      return Error(fmt::format("host must be a URL or a host:port pair: {}", Quote(shown)));
    }
  }
  ServerLocation location;
  location.base = std::move(parsed).value();
  Url& base = location.base;
  if (!base.path.ends_with('/')) {
    base.path += '/';
    if (!base.raw_path.empty()) base.raw_path += '/';
  }
  base.raw_query.clear();
  base.force_query = false;
  base.fragment.clear();
  base.raw_fragment.clear();

  const meta::GroupVersion& gv = settings.content.group_version;
  location.versioned_path = JoinPath({"/", settings.api_path, gv.group, gv.version});
  location.path_prefix = JoinPath({"/", base.path, location.versioned_path});
  return location;
}

}  // namespace pr::cluster
