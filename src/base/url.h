// URLs: a parser and writer with the semantics the API clients of Kubernetes rely on.
//
// Hand-written because none of the C++ libraries at hand parses the same way: libcurl's URL API,
// for one, rewrites what it reads (it adds "/" paths, lower-cases hosts, rejects opaque forms)
// and would pull curl into every unit. The rules here:
// - a scheme is letters, then letters, digits, "+", "-" or "."; it ends at the first ":" and is
//   lower-cased. "10.0.0.1:6443" therefore has no scheme (and fails: its first path segment holds
//   a colon), while "localhost:6443" has the scheme "localhost" and the opaque part "6443";
// - after the scheme, a text not beginning with "/" is the opaque part;
// - "//" starts the authority: user info before the last "@", then the host with an optional
//   ":port" (digits only), IPv6 literals in "[...]" with an optional "%25"-escaped zone;
// - path, query (after the first "?", kept raw) and fragment (after the first "#");
// - escapes "%XX" are decoded in user info, host, path and fragment and checked for form; a host
//   may escape only non-ASCII bytes (and "%25" inside an IPv6 literal).
// Errors read `parse "URL": reason`, e.g. `parse "http://[::1": missing ']' in host`.
#ifndef PUBLISH_ROUTE_BASE_URL_H_
#define PUBLISH_ROUTE_BASE_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pr {

struct UrlUserinfo {
  std::string username;
  std::string password;
  bool password_set = false;  // "user:" has an empty password, "user" none
  bool operator==(const UrlUserinfo&) const = default;
};

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string opaque;  // the part after "scheme:" when it does not begin with "/"
  std::optional<UrlUserinfo> user;
  std::string host;        // host or host:port, decoded; IPv6 literals keep their brackets
  std::string path;        // decoded
  std::string raw_path;    // the encoded path as written, when it differs from the default encoding
  bool omit_host = false;  // "scheme:/path": no "//" to be written back
  bool force_query = false;  // a "?" with nothing after it
  std::string raw_query;     // without "?", not decoded
  std::string fragment;      // decoded, without "#"
  std::string raw_fragment;  // as written, when it differs from the default encoding

  // The normalised text form: scheme, "//", escaped user info and host, escaped path, query and
  // escaped fragment. A parsed URL written back reads the same as its input up to escaping.
  std::string String() const;
  // The path in escaped form: raw_path when it is a valid encoding of path, else path escaped.
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  // The host without port and without IPv6 brackets.
  std::string Hostname() const;
  // The port digits after the host, or "".
  std::string Port() const;

  // Sets path (decoded) and raw_path from an escaped path; fails on a bad escape.
  Result<void> SetEscapedPath(std::string_view escaped);

  bool operator==(const Url&) const = default;
};

// Parses a URL, absolute or relative, with an optional "#fragment".
Result<Url> ParseUrl(std::string_view raw);

// `ref` resolved against `base` (RFC 3986, section 5.2): a reference with a scheme, or with a
// host, keeps its own (taking the base's scheme when it has none); an empty path keeps the
// base's path and, without a query of its own, the base's query (and, without a fragment of
// its own, the base's fragment); a path not beginning with "/" replaces the last segment of the
// base's path. Dot segments are removed from the result's path.
Url ResolveReference(const Url& base, const Url& ref);

// Parses the URL as a request target: absolute URL or absolute path, no fragment splitting
// ("#" stays in the path), relative forms fail with "invalid URI for request".
Result<Url> ParseRequestUrl(std::string_view raw);

// `text` with every byte outside the unreserved set escaped as "%XX", " " as "+".
std::string QueryEscape(std::string_view text);

// `text` escaped as one path segment ("/", ";", ",", "?" escaped too).
std::string PathEscape(std::string_view text);

// What error texts show in place of a URL's password.
inline constexpr std::string_view kRedactedPassword = "***";

// `url` with the password of its user info ("scheme://user:password@host...") replaced by
// `mask`, for every text that shows a URL: the user name stays, an empty password stays empty,
// and a text without that shape is returned as it is. Works on the text alone, the way the
// parser splits it (the authority ends at the first "/", "?" or "#", the user info at its last
// "@"), so also URLs that do not parse are covered; every "scheme://" in the text starts an
// authority, so is a URL behind another (a scheme put in front of a URL that has one, a URL in
// a query).
std::string RedactUrlPassword(std::string_view url, std::string_view mask = kRedactedPassword);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_URL_H_
