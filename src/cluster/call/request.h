// One API request of the route client, built in steps and then sent.
//
// Each building step acts on the request the step before made. The first error met while
// building is recorded; later steps then do nothing, and Do returns it without contacting the
// server. The request refers to its client, which must outlive it.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_REQUEST_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_REQUEST_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/meta/object.h"
#include "base/error.h"
#include "cluster/call/answer.h"
#include "cluster/call/client.h"
#include "http/message.h"

namespace pr::cluster {

// The problems of `name` as a path segment: "may not be '.'" / "may not be '..'", or one
// "may not contain '%s'" each for "/" and "%" (empty: none).
std::vector<std::string> PathSegmentProblems(std::string_view name);

class Request {
 public:
  // A new request: sets Accept (the client's accepted content types, else its content type
  // followed by ", */*").
  explicit Request(const RouteClient& client);

  Request& Verb(std::string method);
  // Set once each; a second call records "namespace already set to %q, cannot change to %q"
  // (resource likewise), a bad path segment "invalid namespace %q: %v".
  Request& Namespace(std::string_view name_space);
  Request& Resource(std::string_view resource);
  // Encodes `object` now, for the client's group version, with the serializer set's entry for
  // the request content type ("no serializers registered for %s" without one); Content-Type
  // is that content type. Every attempt sends these bytes.
  Request& Body(meta::Object& object);

  // The request URL: the path prefix, "namespaces/<namespace>" for a non-empty namespace and
  // the resource in lower case; the query "timeout" when the HTTP client has a time limit.
  std::string URL() const;

  // Sends the request. Takes a rate limiter token before the first attempt and before every
  // repetition; repeats an overloaded answer with a decimal Retry-After up to 10 times, waiting
  // that long or the per-host backoff delay when that is longer. An error without answer ends
  // the call at once as `Method "URL": cause`. Blocks until the final answer has been read.
  Answer Do();

  const std::optional<Error>& error() const { return error_; }

 private:
  void Record(Error error);

  const RouteClient& client_;
  std::string method_;
  std::string namespace_;
  bool namespace_set_ = false;
  std::string resource_;
  http::HttpHeaders headers_;
  std::shared_ptr<const std::string> body_;
  std::optional<Error> error_;
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_REQUEST_H_
