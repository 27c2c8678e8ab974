// The route client: the API client through which the run creates its route, bound to one
// group version under one API path of one server.
//
//   Result<RouteClient> client = MakeRouteClient(route_settings);
//   Answer answer = Request(*client).Verb("POST").Namespace("default")
//                       .Resource("IngressRoutes").Body(route).Do();
//   Result<void> done = answer.Into(answer_object);
//
// Making it opens no connection. The record is cluster/call/client.h, the request built on it
// cluster/call/request.h.
#ifndef PUBLISH_ROUTE_CLUSTER_ROUTE_CLIENT_H_
#define PUBLISH_ROUTE_CLUSTER_ROUTE_CLIENT_H_

#include "base/error.h"
#include "base/system.h"
#include "cluster/call/client.h"
#include "cluster/client_settings.h"
#include "http/message.h"

namespace pr::cluster {

// Makes the route client from the route client settings (which must carry a serializer set):
// the server location, then the HTTP client (MakeHttpClient), the content type ("application/
// cbor" when both CBOR switches are on, else "application/json", unless the settings name
// one), the rate limiter and the backoff settings. Fails with the location's or the HTTP
// client's error. Reads the CBOR switches and the backoff variables from `system`, which must
// outlive the client.
Result<RouteClient> MakeRouteClient(const ClientSettings& settings, System& system);

// The same with an HTTP client made by the caller.
Result<RouteClient> MakeRouteClientWith(const ClientSettings& settings, System& system,
                                        http::HttpClient http);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_ROUTE_CLIENT_H_
