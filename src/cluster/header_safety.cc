/*
 * Stops at the first header whose name is empty or holds a character outside the HTTP token set,
 * or whose value holds CR, LF or NUL.
 */
#include "cluster/header_safety.h"

#include <fmt/format.h>

#include <cstring>

#include "base/quote.h"

namespace pr::cluster {
namespace {

bool IsTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating NUL, so zero is ruled out first.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

Result<void> CheckHeaderSafety(const HttpHeaders& headers) {
  for (const HttpHeader& h : headers.all()) {
    bool name_ok = !h.name.empty();
    for (unsigned char c : h.name) name_ok = name_ok && IsTokenChar(c);
    if (!name_ok) return Error(fmt::format("invalid header field name {}", Quote(h.name)));
    // The explicit length 3 keeps the NUL in the searched set.
    if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Error(fmt::format("invalid header field value for {}", Quote(h.name)));
    }
  }
  return Ok();
}

}  // namespace pr::cluster
