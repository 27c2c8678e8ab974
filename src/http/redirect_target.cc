/*
 * Turns a Location value into the absolute URL of the next hop. Both strings are parsed first; a
 * reference with its own scheme or host replaces the base, and any other one is laid over a copy
 * of it. Either way the path goes through RemoveDotSegments before the URL is put together again.
 */
#include "http/redirect_target.h"

#include <vector>

#include "base/quote.h"
#include "base/url.h"

namespace pr::http {
namespace {

// Keeps a stack of segments: "/a/./b/../c" pushes a, skips ".", pushes b, pops it at "..", pushes
// c and yields "/a/c". A ".." with nothing left to pop is ignored, so the path cannot climb above
// the root.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 1;  // paths here begin with "/"
  bool trailing = false;
  // The <= allows one more round after a final slash: "/up/" yields "up" and an empty segment,
  // which keeps the slash in the result.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos
                                                                    : slash - start);
    trailing = false;
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else {
      out.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string joined;
  for (const std::string& seg : out) joined += "/" + seg;
  // A path that ends in "." or ".." names a directory, so "/a/b/.." becomes "/a/".
  if (trailing || joined.empty()) joined += "/";
  return joined;
}

}  // namespace

Result<std::string> ResolveRedirect(const std::string& base, const std::string& location) {
  Error bad("failed to parse Location header " + Quote(location));
  Result<Url> ref = ParseUrl(location);
  Result<Url> from = ParseUrl(base);
  if (!ref.ok() || !from.ok()) return bad;
  Url target = *from;
  target.fragment.clear();
  target.raw_fragment.clear();
  target.user.reset();
  if (!ref->scheme.empty() || !ref->host.empty()) {
    target = *ref;
    if (target.scheme.empty()) target.scheme = from->scheme;
    std::string path = ref->EscapedPath();
    if (path.starts_with("/") && !target.SetEscapedPath(RemoveDotSegments(path)).ok()) return bad;
  } else {
    std::string path = ref->EscapedPath();
    // An empty path keeps the base's path, and its query too unless the reference brings one: ""
    // keeps ?y=1, "?q=2" replaces it.
    if (path.empty()) {
      path = from->EscapedPath();
      if (!ref->raw_query.empty() || ref->force_query) {
        target.raw_query = ref->raw_query;
        target.force_query = ref->force_query;
      }
    } else {
      if (!path.starts_with("/")) {
        std::string dir = from->EscapedPath();
        // Cuts after the last slash: base path "/v1/x" and reference "z" give "/v1/z".
        dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/') + 1);
        path = (dir.empty() ? "/" : dir) + path;
      }
      target.raw_query = ref->raw_query;
      target.force_query = ref->force_query;
    }
    if (!target.SetEscapedPath(RemoveDotSegments(path)).ok()) return bad;
  }
  // Needed again because the absolute branch copied the reference together with its fragment.
  target.fragment.clear();
  target.raw_fragment.clear();
  return target.String();
}

}  // namespace pr::http
