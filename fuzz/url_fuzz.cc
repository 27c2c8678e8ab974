// Fuzz target: the URL parser, in both its forms (any URL and a request target), the writer and
// reference resolution. A parsed URL written back must parse again and write back to the same
// text; a reference resolved against a base has no "." or ".." segment left.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/url.h"
#include "fuzz/fuzz_input.h"

namespace {

// An IPv6 zone may hold raw non-ASCII bytes, which the writer escapes and the zone's rules
// then refuse to unescape (the reference parser behaves the same way), so such a URL does not
// read back.
bool HasNonAsciiZone(const pr::Url& url) {
  const size_t zone = url.host.find('%');
  if (url.host.empty() || url.host[0] != '[' || zone == std::string::npos) return false;
  for (size_t i = zone; i < url.host.size(); ++i) {
    if (static_cast<unsigned char>(url.host[i]) >= 0x80) return true;
  }
  return false;
}

void CheckWrittenForm(const pr::Url& url) {
  const std::string written = url.String();
  pr::Result<pr::Url> again = pr::ParseUrl(written);
  if (!again.ok()) {
    if (HasNonAsciiZone(url)) return;
    pr::fuzz::PropertyFailed("written URL does not parse");
  }
  if (again->String() != written) {
    pr::fuzz::PropertyFailed("written URL changes when read and written again");
  }
  (void)url.Hostname();
  (void)url.Port();
  (void)url.EscapedPath();
  (void)url.EscapedFragment();
}

// Resolves `ref` as a redirect's Location is resolved against its request URL.
void CheckResolved(const pr::Url& ref) {
  static const pr::Url base = *pr::ParseUrl("https://api.test:6443/apis/a/b?watch=1");
  const pr::Url resolved = pr::ResolveReference(base, ref);
  if (!resolved.opaque.empty()) return;
  const std::string path = resolved.EscapedPath();
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment = std::string_view(path).substr(start, end - start);
    if (segment == "." || segment == "..") pr::fuzz::PropertyFailed("dot segment left");
    start = end + 1;
  }
  (void)resolved.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = pr::fuzz::AsText(data, size);
  if (pr::Result<pr::Url> url = pr::ParseUrl(text); url.ok()) {
    CheckWrittenForm(*url);
    CheckResolved(*url);
  }
  if (pr::Result<pr::Url> url = pr::ParseRequestUrl(text); url.ok()) (void)url->String();
  (void)pr::QueryEscape(text);
  (void)pr::PathEscape(text);
  return 0;
}
