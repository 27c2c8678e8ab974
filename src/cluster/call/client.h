// The route client record: the server location, content types, group version, serializer set,
// rate limiter, backoff settings, HTTP client and system through which the create call is sent.
//
// Made by MakeRouteClient (cluster/route_client.h); a Request refers to it, so it must outlive
// the requests made from it.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_CLIENT_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_CLIENT_H_

#include <memory>
#include <optional>
#include <string>

#include "api/meta/group_version.h"
#include "api/scheme/serializer_set.h"
#include "base/system.h"
#include "cluster/call/backoff.h"
#include "cluster/call/base_url.h"
#include "cluster/call/rate_limiter.h"
#include "http/message.h"

namespace pr::cluster {

struct RouteClient {
  ServerLocation location;
  std::string accept_content_types;  // the settings' Accept; empty: content type + ", */*"
  std::string content_type;          // the request content type
  meta::GroupVersion group_version;
  std::shared_ptr<const scheme::SerializerSet> serializers;
  std::shared_ptr<TokenBucket> rate_limiter;  // nullptr: no limit
  std::optional<BackoffSettings> backoff;     // nullopt: no per-host backoff
  http::HttpClient http;
  System* system = nullptr;  // the clock and sleeping of the waits
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_CLIENT_H_
