// How the transport follows redirects, and which headers survive a hop.
//
// 301, 302 and 303 turn the request into a GET without body (a HEAD stays a HEAD); 307 and
// 308 repeat method and body. At most 10 redirects are followed. Credentials never leave the
// origin they were meant for: when a hop changes scheme, host or port, Authorization and every
// Impersonate-* header are dropped (stricter than following to subdomains, on purpose: the
// impersonation headers carry authority just like Authorization).
#ifndef PUBLISH_ROUTE_HTTP_REDIRECT_POLICY_H_
#define PUBLISH_ROUTE_HTTP_REDIRECT_POLICY_H_

#include <optional>
#include <string>

#include "http/message.h"

namespace pr::http {

inline constexpr int kMaxRedirects = 10;

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without brackets
  int port = 0;        // explicit or the scheme's default
  bool operator==(const UrlOrigin&) const = default;
};

// Whether an answer with `status` is followed at all (given a Location).
bool IsFollowedRedirect(int status);

// The next request after an answer `status` to `request`, sent to `location` (an absolute URL
// already resolved against the request URL). `same_origin` says whether `location` has the
// request URL's scheme, host and port.
HttpRequest NextRedirectRequest(const HttpRequest& request, int status, std::string location,
                                bool same_origin);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_REDIRECT_POLICY_H_
