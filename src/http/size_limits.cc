/*
 * Builds the errors for an answer over its caps, naming the limit the caller passed.
 */
#include "http/size_limits.h"

#include <fmt/format.h>

namespace pr::http {

Error HeadersTooLarge(size_t limit) {
  return Error(fmt::format("server response headers exceeded {} bytes", limit));
}

Error BodyTooLarge(size_t limit) {
  return Error(fmt::format("server response body exceeded {} bytes", limit));
}

}  // namespace pr::http
