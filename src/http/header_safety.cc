#include "http/header_safety.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "base/strings.h"

namespace pr::http {

Result<void> CheckHeaderSafety(const HttpHeaders& headers) {
  for (const HttpHeader& h : headers.all()) {
    bool name_ok = !h.name.empty();
    for (unsigned char c : h.name) name_ok = name_ok && IsHttpTokenChar(c);
    if (!name_ok) return Error(fmt::format("invalid header field name {}", Quote(h.name)));
    if (h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Error(fmt::format("invalid header field value for {}", Quote(h.name)));
    }
  }
  return Ok();
}

}  // namespace pr::http
