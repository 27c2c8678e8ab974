/*
 * Builds the transport options from client settings, an optional TLS configuration and environment
 * variables. Without a TLS configuration or a proxy URL, only the timeout and the proxy
 * environment are filled in. Otherwise compression, HTTP/2 and its health timeouts follow, and the
 * TLS configuration is moved in last. A malformed health variable costs a warning, not a failure.
 */
#include "cluster/transport_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "base/log.h"
#include "base/quote.h"

namespace pr::cluster {
namespace {

// The seconds of one health variable: the default when unset or empty, and the default with a
// warning line when the value is not an integer.
std::chrono::seconds HealthSeconds(const EnvLookup& lookup, const char* name, int fallback) {
  std::optional<std::string> value = lookup(name);
  if (!value || value->empty()) return std::chrono::seconds(fallback);
  Result<int> parsed = ParseInt(*value);
  if (!parsed.ok()) {
    PR_LOG_WARNING(fmt::format("Illegal {}({}): {}. Default value {} is used", name, Quote(*value),
                               parsed.error().text(), fallback));
    return std::chrono::seconds(fallback);
  }
  return std::chrono::seconds(*parsed);
}

}  // namespace

// Accepts an optional sign and then decimal digits only: "+7" gives 7, while "", "-", " 7" and
// "7s" are invalid syntax. The error quotes the text as given, sign included.
Result<int> ParseInt(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool valid = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                              [](char c) { return c >= '0' && c <= '9'; });
  if (!valid) return Error(fmt::format("parsing {}: invalid syntax", Quote(text)));
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stops at the first value above 2147483648, so the next multiplication by ten cannot overflow
    // however long the input is. That value itself must pass, because "-2147483648" is a valid
    // int.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  // The sign is applied before the range test, so 2147483648 is refused and -2147483648 accepted.
  if (value > INT_MAX || value < INT_MIN) {
    return Error(fmt::format("parsing {}: value out of range", Quote(text)));
  }
  return static_cast<int>(value);
}

TransportOptions MakeTransportOptions(const ClientSettings& settings, std::optional<TlsConfig> tls,
                                      const EnvLookup& lookup) {
  TransportOptions options;
  options.timeout = settings.timeout;
  options.own_transport = tls.has_value() || !settings.proxy_url.empty();
  if (!settings.proxy_url.empty()) options.fixed_proxy = NormalizeProxyUrl(settings.proxy_url);
  options.proxy_env = ReadProxyEnvironment(lookup);
  // The variables for HTTP/2 are not read at all on this path.
  if (!options.own_transport) return options;

  options.compression = !settings.disable_compression;
  std::optional<std::string> disable = lookup("DISABLE_HTTP2");
  // Any non-empty value disables HTTP/2, even "false" or "0", and wins over the protocols listed
  // in the settings.
  if (disable && !disable->empty()) {
    PR_LOG_INFO("HTTP2 has been explicitly disabled");
    options.offer_http2 = false;
  } else if (tls && !tls->next_protos.empty()) {
    // An explicit list decides alone: {"http/1.1"} turns HTTP/2 off, {"h2", "http/1.1"} keeps it
    // on. With an empty list the initial value stands.
    options.offer_http2 =
        std::find(tls->next_protos.begin(), tls->next_protos.end(), "h2") != tls->next_protos.end();
  }
  if (options.offer_http2) {
    std::chrono::seconds idle = HealthSeconds(lookup, "HTTP2_READ_IDLE_TIMEOUT_SECONDS", 30);
    std::chrono::seconds ping = HealthSeconds(lookup, "HTTP2_PING_TIMEOUT_SECONDS", 15);
    // Zero or a negative number parses without a warning but leaves the field at its initial
    // value, unlike an unset variable, which gives 30 here and 15 for the ping.
    if (idle.count() > 0) options.health_read_idle = idle;
    if (ping.count() > 0) options.health_ping_timeout = ping;
  }
  // Moved only now, because `next_protos` is read above.
  options.tls = std::move(tls);
  return options;
}

}  // namespace pr::cluster
