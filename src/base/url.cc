#include "base/url.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "base/strings.h"

namespace pr {
namespace {

// Which part of a URL a text belongs to; the parts differ in what they may hold unescaped.
enum class Part { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool In(unsigned char c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool ShouldEscape(unsigned char c, Part part) {
  if (IsAlnum(c)) return false;
  // Sub-delimiters may stand in a host name; ":" and "[]" belong to port and IPv6 literal;
  // "<", ">" and '"' are let through so that the escape check of Unescape rejects them clearly.
  if ((part == Part::kHost || part == Part::kZone) && In(c, "!$&'()*+,;=:[]<>\"")) return false;
  if (In(c, "-_.~")) return false;  // unreserved
  if (In(c, "$&+,/:;=?@")) {        // reserved: each part lets some of them stand
    switch (part) {
      case Part::kPath:
        return c == '?';
      case Part::kPathSegment:
        return In(c, "/;,?");
      case Part::kUserPassword:
        return In(c, "@/?:");  // ":" separates user and password
      case Part::kQueryComponent:
        return true;
      case Part::kFragment:
        return false;
      case Part::kHost:
      case Part::kZone:
        break;
    }
  }
  return !(part == Part::kFragment && In(c, "!()*"));
}

std::string Escape(std::string_view s, Part part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!ShouldEscape(c, part)) {
      out += ch;
    } else if (c == ' ' && part == Part::kQueryComponent) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Decodes "%XX" escapes after checking their form and, for hosts, what they may stand for.
Result<std::string> Unescape(std::string_view s, Part part) {
  bool has_plus = false;
  bool has_escape = false;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      has_escape = true;
      if (i + 2 >= s.size() || HexDigitValue(s[i + 1]) < 0 || HexDigitValue(s[i + 2]) < 0) {
        return Error("invalid URL escape " + Quote(s.substr(i, 3)));
      }
      std::string_view escape = s.substr(i, 3);
      // A host may escape only non-ASCII bytes, except "%25" that opens an IPv6 zone.
      if (part == Part::kHost && HexDigitValue(s[i + 1]) < 8 && escape != "%25") {
        return Error("invalid URL escape " + Quote(escape));
      }
      if (part == Part::kZone) {
        // Escapes in a zone may only stand for bytes that could be written there directly.
        auto v = static_cast<unsigned char>(HexDigitValue(s[i + 1]) << 4 | HexDigitValue(s[i + 2]));
        if (escape != "%25" && v != ' ' && ShouldEscape(v, Part::kHost)) {
          return Error("invalid URL escape " + Quote(escape));
        }
      }
      i += 3;
      continue;
    }
    if (c == '+') {
      has_plus = part == Part::kQueryComponent;
    } else if ((part == Part::kHost || part == Part::kZone) &&
               static_cast<unsigned char>(c) < 0x80 &&
               ShouldEscape(static_cast<unsigned char>(c), part)) {
      return Error("invalid character " + Quote(s.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  if (!has_escape && !has_plus) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(HexDigitValue(s[i + 1]) << 4 | HexDigitValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && part == Part::kQueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Whether `s` is already a valid escaped form of its part: the characters that the escaper
// would leave alone, plus sub-delimiters, brackets and escapes.
bool ValidEncoded(std::string_view s, Part part) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!In(c, "!$&'()*+,;=:@[]%") && ShouldEscape(c, part)) return false;
  }
  return true;
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool ValidUserinfo(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!IsAlnum(c) && !In(c, "-._:~!$&'()*+,;=%@")) return false;
  }
  return true;
}

bool ContainsControlByte(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

struct SchemeSplit {
  std::string_view scheme;
  std::string_view rest;
};

Result<SchemeSplit> SplitScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return SchemeSplit{{}, raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error("missing protocol scheme");
      return SchemeSplit{raw.substr(0, i), raw.substr(i + 1)};
    }
    // Any other character: what came before was not a scheme.
    return SchemeSplit{{}, raw};
  }
  return SchemeSplit{{}, raw};
}

Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    std::string_view colon_port = host.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) {
      return Error("invalid port " + Quote(colon_port) + " after host");
    }
    // A zone ("%25" and an interface name) may use escapes the host proper may not.
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto before = Unescape(host.substr(0, zone), Part::kHost);
      if (!before.ok()) return before.error();
      auto zone_text = Unescape(host.substr(zone, close - zone), Part::kZone);
      if (!zone_text.ok()) return zone_text.error();
      auto after = Unescape(host.substr(close), Part::kHost);
      if (!after.ok()) return after.error();
      return *before + *zone_text + *after;
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colon_port = host.substr(colon);
    if (!ValidOptionalPort(colon_port)) {
      return Error("invalid port " + Quote(colon_port) + " after host");
    }
  }
  return Unescape(host, Part::kHost);
}

Result<void> ParseAuthority(std::string_view authority, Url& url) {
  size_t at = authority.rfind('@');
  auto host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host.ok()) return host.error();
  url.host = std::move(*host);
  if (at == std::string_view::npos) return Ok();
  std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return Error("net/url: invalid userinfo");
  UrlUserinfo user;
  size_t colon = userinfo.find(':');
  auto name = Unescape(userinfo.substr(0, colon), Part::kUserPassword);
  if (!name.ok()) return name.error();
  user.username = std::move(*name);
  if (colon != std::string_view::npos) {
    auto password = Unescape(userinfo.substr(colon + 1), Part::kUserPassword);
    if (!password.ok()) return password.error();
    user.password = std::move(*password);
    user.password_set = true;
  }
  url.user = std::move(user);
  return Ok();
}

Result<void> SetFragment(Url& url, std::string_view escaped) {
  auto fragment = Unescape(escaped, Part::kFragment);
  if (!fragment.ok()) return fragment.error();
  url.fragment = std::move(*fragment);
  url.raw_fragment = Escape(url.fragment, Part::kFragment) == escaped ? "" : std::string(escaped);
  return Ok();
}

// The parse without the "parse %q: " wrapper; `via_request` selects the request-target rules.
Result<Url> ParseWithoutFragment(std::string_view raw, bool via_request) {
  if (ContainsControlByte(raw)) return Error("net/url: invalid control character in URL");
  if (raw.empty() && via_request) return Error("empty url");
  Url url;
  if (raw == "*") {
    url.path = "*";
    return url;
  }
  auto split = SplitScheme(raw);
  if (!split.ok()) return split.error();
  for (char c : split->scheme) {
    url.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view rest = split->rest;
  size_t question = rest.find('?');
  if (question != std::string_view::npos && question == rest.size() - 1) {
    url.force_query = true;
    rest = rest.substr(0, question);
  } else if (question != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  bool absolute_path = !rest.empty() && rest[0] == '/';
  if (!absolute_path) {
    if (!url.scheme.empty()) {
      // A rootless text after a scheme ("mailto:x", "localhost:6443") is opaque.
      url.opaque = std::string(rest);
      return url;
    }
    if (via_request) return Error("invalid URI for request");
    // "host:port/x" would otherwise read as a relative path whose first segment looks like a
    // scheme; refuse it rather than guess.
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }
  bool has_authority =
      rest.starts_with("//") && (!url.scheme.empty() || (!via_request && !rest.starts_with("///")));
  if (has_authority) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (auto r = ParseAuthority(authority, url); !r.ok()) return r.error();
  } else if (!url.scheme.empty() && absolute_path) {
    url.omit_host = true;
  }
  if (auto r = url.SetEscapedPath(rest); !r.ok()) return r.error();
  return url;
}

// `base`'s directory joined with `ref` (or `ref` itself when it is absolute, `base` when `ref`
// is empty), with "." and ".." segments removed; a final "." or ".." leaves a trailing "/".
std::string ResolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    size_t slash = base.rfind('/');
    full = std::string(slash == std::string_view::npos ? "" : base.substr(0, slash + 1));
    full += ref;
  } else {
    full = ref;
  }
  if (full.empty()) return "";
  std::vector<std::string_view> kept;
  std::string_view rest = full;
  std::string_view last;
  for (bool more = true; more;) {
    size_t slash = rest.find('/');
    more = slash != std::string_view::npos;
    last = rest.substr(0, slash);
    rest = more ? rest.substr(slash + 1) : std::string_view();
    if (last == ".") continue;
    if (last == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(last);
  }
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  if (last == "." || last == "..") out += '/';
  // The first segment of an absolute path is empty; it gives the leading "/" already.
  if (out.size() > 1 && out[1] == '/') out.erase(0, 1);
  return out.empty() ? "/" : out;
}

// The URL is shown without its password: a server URL that does not parse may still hold one.
Error ParseError(std::string_view raw, const Error& reason) {
  return Error::Wrap("parse " + Quote(RedactUrlPassword(raw)) + ": " + reason.text(), reason);
}

}  // namespace

Result<void> Url::SetEscapedPath(std::string_view escaped) {
  auto decoded = Unescape(escaped, Part::kPath);
  if (!decoded.ok()) return decoded.error();
  path = std::move(*decoded);
  raw_path = Escape(path, Part::kPath) == escaped ? "" : std::string(escaped);
  return Ok();
}

std::string Url::EscapedPath() const {
  if (!raw_path.empty() && ValidEncoded(raw_path, Part::kPath)) {
    auto decoded = Unescape(raw_path, Part::kPath);
    if (decoded.ok() && *decoded == path) return raw_path;
  }
  if (path == "*") return "*";
  return Escape(path, Part::kPath);
}

std::string Url::EscapedFragment() const {
  if (!raw_fragment.empty() && ValidEncoded(raw_fragment, Part::kFragment)) {
    auto decoded = Unescape(raw_fragment, Part::kFragment);
    if (decoded.ok() && *decoded == fragment) return raw_fragment;
  }
  return Escape(fragment, Part::kFragment);
}

std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (!opaque.empty()) {
    out += opaque;
  } else {
    bool authority_written = false;
    if (!scheme.empty() || !host.empty() || user) {
      if (!(omit_host && host.empty() && !user)) {
        if (!host.empty() || !path.empty() || user) {
          out += "//";
          authority_written = true;
        }
        if (user) {
          out += Escape(user->username, Part::kUserPassword);
          if (user->password_set) out += ":" + Escape(user->password, Part::kUserPassword);
          out += '@';
        }
        out += Escape(host, Part::kHost);
      }
    }
    std::string escaped_path = EscapedPath();
    if (!escaped_path.empty() && escaped_path[0] != '/' && !host.empty()) out += '/';
    // Without an authority in front, a path that begins with "//" (a decoded "%2F" can put it
    // there) would read back as one; the second slash escaped keeps it a path.
    if (!authority_written && escaped_path.starts_with("//")) escaped_path.replace(1, 1, "%2F");
    if (out.empty()) {
      // A relative path whose first segment holds ":" would read back as a scheme.
      std::string_view segment = std::string_view(escaped_path).substr(0, escaped_path.find('/'));
      if (segment.find(':') != std::string_view::npos) out += "./";
    }
    out += escaped_path;
  }
  if (force_query || !raw_query.empty()) {
    out += '?';
    out += raw_query;
  }
  if (!fragment.empty()) {
    out += '#';
    out += EscapedFragment();
  }
  return out;
}

std::string Url::Hostname() const {
  std::string_view h = host;
  size_t colon = h.rfind(':');
  if (colon != std::string_view::npos && ValidOptionalPort(h.substr(colon))) h = h.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return std::string(h);
}

std::string Url::Port() const {
  std::string_view h = host;
  size_t colon = h.rfind(':');
  if (colon != std::string_view::npos && ValidOptionalPort(h.substr(colon))) {
    return std::string(h.substr(colon + 1));
  }
  return "";
}

Result<Url> ParseUrl(std::string_view raw) {
  size_t hash = raw.find('#');
  std::string_view before = raw.substr(0, hash);
  auto url = ParseWithoutFragment(before, false);
  if (!url.ok()) return ParseError(before, url.error());
  if (hash == std::string_view::npos || hash + 1 == raw.size()) return url;
  if (auto r = SetFragment(*url, raw.substr(hash + 1)); !r.ok()) return ParseError(raw, r.error());
  return url;
}

Url ResolveReference(const Url& base, const Url& ref) {
  Url url = ref;
  if (ref.scheme.empty()) url.scheme = base.scheme;
  if (!ref.scheme.empty() || !ref.host.empty() || ref.user) {
    // Validity of the escaped form was checked when `ref` was parsed.
    (void)url.SetEscapedPath(ResolvePath(ref.EscapedPath(), ""));
    return url;
  }
  if (!ref.opaque.empty()) {
    url.user.reset();
    url.host.clear();
    url.path.clear();
    return url;
  }
  if (ref.path.empty() && !ref.force_query && ref.raw_query.empty()) {
    url.raw_query = base.raw_query;
    url.force_query = base.force_query;
    if (ref.fragment.empty()) {
      url.fragment = base.fragment;
      url.raw_fragment = base.raw_fragment;
    }
  }
  if (ref.path.empty() && !base.opaque.empty()) {
    url.opaque = base.opaque;
    url.user.reset();
    url.host.clear();
    url.path.clear();
    return url;
  }
  url.host = base.host;
  url.user = base.user;
  (void)url.SetEscapedPath(ResolvePath(base.EscapedPath(), ref.EscapedPath()));
  return url;
}

Result<Url> ParseRequestUrl(std::string_view raw) {
  auto url = ParseWithoutFragment(raw, true);
  if (!url.ok()) return ParseError(raw, url.error());
  return url;
}

std::string QueryEscape(std::string_view text) { return Escape(text, Part::kQueryComponent); }

std::string PathEscape(std::string_view text) { return Escape(text, Part::kPathSegment); }

std::string RedactUrlPassword(std::string_view url, std::string_view mask) {
  std::string out;
  // Each "scheme://" starts an authority. One without a password is scanned on as text: it
  // may itself be the start of a URL behind this one ("http://https://user:password@host").
  for (size_t scheme_end; (scheme_end = url.find("://")) != std::string_view::npos;) {
    const size_t authority_start = scheme_end + 3;
    const size_t authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
    const std::string_view authority = url.substr(authority_start, authority_end - authority_start);
    out += url.substr(0, authority_start);
    const size_t at = authority.rfind('@');
    const size_t colon = at == std::string_view::npos ? at : authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at) {
      url.remove_prefix(authority_start);
      continue;
    }
    out += authority.substr(0, colon + 1);
    out += mask;
    out += authority.substr(at);
    url.remove_prefix(authority_end);
  }
  out += url;
  return out;
}

}  // namespace pr
