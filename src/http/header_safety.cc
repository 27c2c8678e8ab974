/*
 * Checks the fields in order and returns at the first bad one, testing each name before its value,
 * so an error about a value quotes a name that has already passed the token check.
 */
#include "http/header_safety.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/quote.h"
#include "base/strings.h"

namespace pr::http {
namespace {

// Takes an unsigned char so that bytes 0x80 and up compare above 0x20; as negative chars they
// would be refused as control bytes.
bool IsRefusedInValue(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

}  // namespace

Result<void> CheckHeaderSafety(const HttpHeaders& headers) {
  for (const HttpHeader& h : headers.all()) {
    bool name_ok = !h.name.empty();
    for (unsigned char c : h.name) name_ok = name_ok && IsHttpTokenChar(c);
    if (!name_ok) return Error(fmt::format("invalid header field name {}", Quote(h.name)));
    if (std::any_of(h.value.begin(), h.value.end(),
                    [](char c) { return IsRefusedInValue(static_cast<unsigned char>(c)); })) {
      return Error(fmt::format("invalid header field value for {}", Quote(h.name)));
    }
  }
  return Ok();
}

}  // namespace pr::http
