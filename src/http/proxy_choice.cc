/*
 * Decides whether a request goes direct or through a proxy. ReadProxyEnvironment collects the
 * settings, and ProxyForRequest picks one by scheme, asks BypassesProxy whether the host is
 * exempt, and normalizes what is left. BypassesProxy lower-cases the host, parses it as an address
 * once, applies the loopback rule and then tries the list entry by entry until one matches.
 * Nothing is kept between calls, and a malformed list entry does not stop the ones after it.
 */
#include "http/proxy_choice.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "base/strings.h"

namespace pr::http {
namespace {

// An IP address as 16 bytes; IPv4 addresses in their IPv4-mapped IPv6 form, so a v4 range also
// matches the mapped form of its addresses.
struct IpAddress {
  std::array<uint8_t, 16> bytes{};
  bool v4 = false;
};

std::optional<IpAddress> ParseIp(std::string_view text) {
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  std::string s(text);
  IpAddress ip;
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    ip.v4 = true;
    ip.bytes[10] = ip.bytes[11] = 0xff;
    std::memcpy(&ip.bytes[12], &a4, 4);
    return ip;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(ip.bytes.data(), &a6, 16);
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    ip.v4 = std::memcmp(ip.bytes.data(), kMapped, 12) == 0;
    return ip;
  }
  return std::nullopt;
}

bool IsLoopback(const IpAddress& ip) {
  if (ip.v4) return ip.bytes[12] == 127;
  static constexpr std::array<uint8_t, 16> kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1};
  return ip.bytes == kV6Loopback;
}

// Whether the first `bits` bits of `a` and `b` agree.
bool PrefixMatches(const IpAddress& a, const IpAddress& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // A last, partial byte keeps only its high bits: with 4 bits left, 0xff << 4 cut to a byte is
    // 0xf0. The loop ends once bits reaches 0, so a length of 0 matches everything.
    uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
    if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
  }
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Splits "host:port" or "[v6]:port"; a text with more than one colon outside brackets (a bare
// IPv6 address) or without a numeric port is all host.
void SplitHostPort(std::string_view entry, std::string_view& host, std::string_view& port) {
  host = entry;
  port = {};
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    // Without a closing bracket the whole entry stays the host.
    if (close == std::string_view::npos) return;
    std::string_view rest = entry.substr(close + 1);
    host = entry.substr(1, close - 1);
    if (rest.size() > 1 && rest.front() == ':' && AllDigits(rest.substr(1))) port = rest.substr(1);
    return;
  }
  size_t colon = entry.find(':');
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return;
  }
  if (AllDigits(entry.substr(colon + 1))) {
    host = entry.substr(0, colon);
    port = entry.substr(colon + 1);
  }
}

bool PortMatches(std::string_view want, int port) {
  // An entry without a port matches every port.
  return want.empty() || want == std::to_string(port);
}

// Whether one NO_PROXY entry (already trimmed and lower-cased) matches.
bool EntryMatches(std::string_view entry, const std::string& host,
                  const std::optional<IpAddress>& host_ip, int port) {
  if (entry == "*") return true;
  size_t slash = entry.find('/');
  if (slash != std::string_view::npos) {
    std::optional<IpAddress> net = ParseIp(entry.substr(0, slash));
    std::string_view len_text = entry.substr(slash + 1);
    // The length limit comes before ParseInteger, so the dereference below sees only one to three
    // digits.
    if (!net || !AllDigits(len_text) || len_text.size() > 3) return false;
    int bits = static_cast<int>(*ParseInteger(len_text));  // at most three digits
    if (net->v4) {
      if (bits > 32) return false;
      // IPv4 bits sit behind the 96-bit mapped prefix: a /8 becomes 104, which compares 13 whole
      // bytes.
      bits += 96;
    } else if (bits > 128) {
      return false;
    }
    // Both must be of the same family; otherwise "::/0" would also take in IPv4 hosts through
    // their mapped form. A host that is a name never matches a range.
    return host_ip && host_ip->v4 == net->v4 && PrefixMatches(*host_ip, *net, bits);
  }
  std::string_view name, want_port;
  SplitHostPort(entry, name, want_port);
  if (name.empty()) return false;
  if (std::optional<IpAddress> ip = ParseIp(name)) {
    return host_ip && host_ip->bytes == ip->bytes && PortMatches(want_port, port);
  }
  // Dropping only the star leaves ".example.com", so both subdomain forms share one path.
  if (name.substr(0, 2) == "*.") name.remove_prefix(1);
  bool match_self = name.front() != '.';
  std::string suffix = match_self ? "." + std::string(name) : std::string(name);
  // The suffix starts with a dot, so "example.com" does not match "notexample.com", whose last 12
  // characters are "texample.com". The size test also keeps the subtraction from wrapping around
  // for a shorter host.
  bool matched = (host.size() > suffix.size() &&
                  host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) ||
                 (match_self && host == suffix.substr(1));
  return matched && PortMatches(want_port, port);
}

std::string FirstSet(System& system, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    std::optional<std::string> value = system.LookupEnv(name);
    // A variable set to an empty value counts as unset, so the lower-case one gets its turn.
    if (value && !value->empty()) return *value;
  }
  return "";
}

}  // namespace

ProxyEnvironment ReadProxyEnvironment(System& system) {
  return {FirstSet(system, "HTTP_PROXY", "http_proxy"),
          FirstSet(system, "HTTPS_PROXY", "https_proxy"), FirstSet(system, "NO_PROXY", "no_proxy")};
}

bool BypassesProxy(std::string_view no_proxy, std::string_view host, int port) {
  // EntryMatches compares bytes, so host and entries must both be lower-cased first.
  std::string lower_host = LowerAscii(host);
  if (lower_host == "localhost") return true;
  std::optional<IpAddress> ip = ParseIp(lower_host);
  if (ip && IsLoopback(*ip)) return true;
  while (!no_proxy.empty()) {
    size_t comma = no_proxy.find(',');
    std::string entry = LowerAscii(Trim(no_proxy.substr(0, comma), kBlanks));
    // Cuts off the entry just read; after the last comma nothing remains and the loop ends. Empty
    // entries, as in "a,,b", are skipped.
    no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
    if (!entry.empty() && EntryMatches(entry, lower_host, ip, port)) return true;
  }
  return false;
}

std::optional<std::string> ProxyForRequest(const ProxyEnvironment& env, std::string_view scheme,
                                           std::string_view host, int port) {
  // Any scheme other than exactly "https" uses the HTTP proxy.
  const std::string& proxy = scheme == "https" ? env.https_proxy : env.http_proxy;
  if (proxy.empty() || BypassesProxy(env.no_proxy, host, port)) return std::nullopt;
  return NormalizeProxyUrl(proxy);
}

std::string NormalizeProxyUrl(std::string_view proxy) {
  if (proxy.find("://") == std::string_view::npos) return "http://" + std::string(proxy);
  // The prefix is nine characters long and compared without regard to case; the rest of the URL is
  // kept as written.
  if (LowerAscii(proxy.substr(0, 9)) == "socks5://") {
    return "socks5h://" + std::string(proxy.substr(9));
  }
  return std::string(proxy);
}

}  // namespace pr::http
