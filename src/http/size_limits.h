// The caps on what a server may send in one answer, shared by HTTP/1.1 and HTTP/2.
//
// Both are far above any real answer of an API server; they exist so that a hostile or broken
// peer cannot make the process grow without bound. Callers pass other values only in tests.
#ifndef PUBLISH_ROUTE_HTTP_SIZE_LIMITS_H_
#define PUBLISH_ROUTE_HTTP_SIZE_LIMITS_H_

#include <cstddef>

#include "base/error.h"

namespace pr::http {

// The header block of one answer: status line and fields with their line ends (HTTP/1.1), or
// the field names and values (HTTP/2); interim 1xx heads and trailers count as well.
inline constexpr size_t kDefaultMaxHeaderBytes = size_t{1} << 20;  // 1 MiB

// The answer body after gzip decoding.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{128} << 20;  // 128 MiB

// "server response headers exceeded %d bytes"
Error HeadersTooLarge(size_t limit);

// "server response body exceeded %d bytes"
Error BodyTooLarge(size_t limit);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_SIZE_LIMITS_H_
