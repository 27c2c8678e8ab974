// The request decorators that sit around the transport, outermost first: impersonation, user
// agent, credentials (bearer token or basic). Each copies the request, adds its headers only
// where the request does not carry them yet, and passes the copy inward.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_REQUEST_DECORATORS_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_REQUEST_DECORATORS_H_

#include <memory>
#include <string>
#include <string_view>

#include "cluster/client_settings.h"
#include "cluster/credentials/token_source.h"
#include "http/message.h"

namespace pr::cluster {

// An impersonation extra key as written after "Impersonate-Extra-": every byte that is an HTTP
// token character other than "%" stays, every other byte becomes "%" and two upper-case hex
// digits ("a b%" gives "a%20b%25").
std::string EscapeExtraKey(std::string_view key);

// Adds Impersonate-User, Impersonate-Uid (when set), one Impersonate-Group per group and one
// Impersonate-Extra-<escaped key> per extra value, in order; a request that already carries
// Impersonate-User passes unchanged.
std::unique_ptr<http::RoundTripper> NewImpersonationDecorator(
    Impersonation impersonate, std::unique_ptr<http::RoundTripper> inner);

// Adds User-Agent unless the request carries one.
std::unique_ptr<http::RoundTripper> NewUserAgentDecorator(
    std::string user_agent, std::unique_ptr<http::RoundTripper> inner);

// Adds "Authorization: Bearer <token>" unless the request carries Authorization. A token source
// failure fails the request with its error.
std::unique_ptr<http::RoundTripper> NewBearerDecorator(std::shared_ptr<TokenSource> tokens,
                                                       std::unique_ptr<http::RoundTripper> inner);

// Adds "Authorization: Basic base64(user:password)" unless the request carries Authorization.
std::unique_ptr<http::RoundTripper> NewBasicAuthDecorator(
    std::string username, std::string password, std::unique_ptr<http::RoundTripper> inner);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_REQUEST_DECORATORS_H_
