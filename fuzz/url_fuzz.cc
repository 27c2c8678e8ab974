// Fuzz target: the URL parser, in both its forms (any URL and a request target), and the
// writer. A parsed URL written back must parse again and write back to the same text.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = pr::fuzz::AsText(data, size);
  if (pr::Result<pr::Url> url = pr::ParseUrl(text); url.ok()) CheckWrittenForm(*url);
  if (pr::Result<pr::Url> url = pr::ParseRequestUrl(text); url.ok()) (void)url->String();
  (void)pr::QueryEscape(text);
  (void)pr::PathEscape(text);
  return 0;
}
