// The meta registration for a group version: the Kubernetes meta kinds (watch events, the
// option kinds, Status and the discovery kinds) and the conversions from query parameters.
#ifndef PUBLISH_ROUTE_API_SCHEME_META_REGISTER_H_
#define PUBLISH_ROUTE_API_SCHEME_META_REGISTER_H_

#include "api/meta/group_version.h"
#include "api/scheme/scheme.h"

namespace pr::scheme {

// Registers in `scheme`, in this order: WatchEvent in gv; the internal watch event as
// WatchEvent in gv's group with the internal version; ListOptions, GetOptions, DeleteOptions,
// CreateOptions, UpdateOptions and PatchOptions in gv; the unversioned kinds Status,
// APIVersions, APIGroupList, APIGroup and APIResourceList under the empty group and "v1"; the
// conversions from UrlValues to the option records and between optional and plain values and
// from query-parameter text lists to field values. Repeating it for the same gv changes
// nothing. A conversion that cannot be registered aborts (Panic) with its failure's text.
void AddToGroupVersion(Scheme& scheme, const meta::GroupVersion& gv);

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_META_REGISTER_H_
