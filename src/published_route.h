// The one route every run publishes: the IngressRoute "maple-notes", with fixed content.
//
// No value comes from the command line, the environment, the kubeconfig or the cluster. The
// object carries no namespace (the create request places it in "default") and an empty type
// header (the encoder fills kind and apiVersion from the type registration).
#ifndef PUBLISH_ROUTE_PUBLISHED_ROUTE_H_
#define PUBLISH_ROUTE_PUBLISHED_ROUTE_H_

#include <memory>

#include "api/types/v1alpha1/ingressroute.h"

namespace pr {

// The DNS domain under which the route's host is published.
inline constexpr char kPublishingDomain[] = "example.com";

// Where the create request places the route: the namespace of the request path, and the
// resource as the run names it (the route client writes it in lower case into the path and
// keeps the capitals in its error texts). The deploy manifest grants exactly this.
inline constexpr char kPublishNamespace[] = "default";
inline constexpr char kPublishResource[] = "IngressRoutes";

// A new route with the published content, owned by the caller. Every call makes a separate
// object that shares nothing with any other.
std::unique_ptr<v1alpha1::IngressRoute> BuildPublishedRoute();

}  // namespace pr

#endif  // PUBLISH_ROUTE_PUBLISHED_ROUTE_H_
