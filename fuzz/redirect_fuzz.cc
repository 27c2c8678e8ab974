// Fuzz target: a redirect's Location resolved against the request URL. Whatever the server
// sends, the result is an error or an absolute URL that parses again, with no fragment and no
// "." or ".." segment left in its path (escaped dots, "%2e", are no dot segments).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/url.h"
#include "fuzz/fuzz_input.h"
#include "http/redirect_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string location(pr::fuzz::AsText(data, size));
  pr::Result<std::string> next =
      pr::http::ResolveRedirect("https://10.0.0.1:6443/apis/traefik.io/v1alpha1/x?y=1", location);
  if (!next.ok()) return 0;
  pr::Result<pr::Url> url = pr::ParseUrl(*next);
  if (!url.ok()) pr::fuzz::PropertyFailed("a resolved redirect does not parse");
  if (!url->fragment.empty()) pr::fuzz::PropertyFailed("a resolved redirect keeps its fragment");
  if (url->scheme.empty()) pr::fuzz::PropertyFailed("a resolved redirect is not absolute");
  const std::string path = url->EscapedPath();
  if (path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    pr::fuzz::PropertyFailed("dot segments left in the path");
  }
  return 0;
}
