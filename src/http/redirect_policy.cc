/*
 * Picks the statuses that count as redirects and builds the next hop's request by copying from the
 * old one just what that hop may carry.
 */
#include "http/redirect_policy.h"

#include <strings.h>

namespace pr::http {

bool IsFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpRequest NextRedirectRequest(const HttpRequest& request, int status, std::string location,
                                bool same_origin) {
  HttpRequest next;
  next.url = std::move(location);
  next.body_limit = request.body_limit;
  bool keep_body = status == 307 || status == 308;
  // Groups as (keep_body or HEAD) ? old method : GET, so a PUT answered with 303 becomes GET and
  // one answered with 307 stays PUT.
  next.method = keep_body || request.method == "HEAD" ? request.method : "GET";
  if (keep_body) next.body = request.body;
  for (const HttpHeader& h : request.headers.all()) {
    const char* name = h.name.c_str();
    // The 12 is the length of "Impersonate-", so the whole header family matches, in any letter
    // case.
    bool credential =
        strcasecmp(name, "Authorization") == 0 || strncasecmp(name, "Impersonate-", 12) == 0;
    bool body_header =
        strcasecmp(name, "Content-Type") == 0 || strcasecmp(name, "Content-Length") == 0;
    if ((credential && !same_origin) || (body_header && !keep_body)) continue;
    next.headers.Add(h.name, h.value);
  }
  return next;
}

}  // namespace pr::http
