// The process-wide scheme: the one registry the run fills and the route client reads.
#ifndef PUBLISH_ROUTE_API_SCHEME_PROCESS_SCHEME_H_
#define PUBLISH_ROUTE_API_SCHEME_PROCESS_SCHEME_H_

#include "api/scheme/scheme.h"

namespace pr::scheme {

// The process-wide scheme, named kDefaultSchemeName. From the first call on it holds the meta
// registration for the empty group and version "v1" (Status and the other meta kinds); the
// run adds the route types. Made on that first call, so nothing of it runs before main or in a
// run that ends earlier. Lives until the process ends.
Scheme& ProcessScheme();

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_PROCESS_SCHEME_H_
