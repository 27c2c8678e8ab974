// Where a redirect goes: a Location value resolved against the URL of the request it answers
// (RFC 3986, section 5.2: absolute, scheme-relative, absolute-path and relative references;
// "." and ".." segments removed; the fragment dropped).
#ifndef PUBLISH_ROUTE_HTTP_REDIRECT_TARGET_H_
#define PUBLISH_ROUTE_HTTP_REDIRECT_TARGET_H_

#include <string>

#include "base/error.h"

namespace pr::http {

// The absolute URL, or "failed to parse Location header %q" for a value that is no URL.
Result<std::string> ResolveRedirect(const std::string& base, const std::string& location);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_REDIRECT_TARGET_H_
