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

// A new route with the published content, owned by the caller. Every call makes a separate
// object that shares nothing with any other.
std::unique_ptr<v1alpha1::IngressRoute> BuildPublishedRoute();

}  // namespace pr

#endif  // PUBLISH_ROUTE_PUBLISHED_ROUTE_H_
