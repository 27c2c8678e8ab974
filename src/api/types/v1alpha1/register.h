// Registration of the route types under "traefik.io"/"v1alpha1": the package-level values
// through which the run adds IngressRoute and IngressRouteList to a scheme.
//
// All three are constants, fixed before any code runs (constant initialisation), so they may be
// used from anywhere, static initialisers included.
#ifndef PUBLISH_ROUTE_API_TYPES_V1ALPHA1_REGISTER_H_
#define PUBLISH_ROUTE_API_TYPES_V1ALPHA1_REGISTER_H_

#include <span>

#include "api/meta/group_version.h"
#include "api/scheme/scheme.h"
#include "base/error.h"

namespace pr::v1alpha1 {

// A registration function: fills a scheme and gives back success or a failure.
using SchemeFunc = Result<void> (*)(scheme::Scheme&);

// An ordered list of registration functions applied to a scheme one after the other. It only
// refers to the functions (`funcs` must outlive it), so it can be a constant.
class SchemeBuilderList {
 public:
  constexpr explicit SchemeBuilderList(std::span<const SchemeFunc> funcs) : funcs_(funcs) {}

  // Calls the functions in order; stops at the first failure and gives it back unchanged.
  Result<void> AddToScheme(scheme::Scheme& scheme) const;
  std::span<const SchemeFunc> funcs() const { return funcs_; }

 private:
  std::span<const SchemeFunc> funcs_;
};

// The group version of the route types: "traefik.io", "v1alpha1".
extern constinit const meta::GroupVersion SchemeGroupVersion;

// Holds exactly one function, addKnownTypes.
extern constinit const SchemeBuilderList SchemeBuilder;

// Applies SchemeBuilder to `scheme`: the route types and the meta registration for
// SchemeGroupVersion. Succeeds also when called again on the same scheme, which then stays
// as it was.
Result<void> AddToScheme(scheme::Scheme& scheme);

// Registers IngressRoute and IngressRouteList, in this order, under SchemeGroupVersion, then
// the meta registration for it. Always succeeds; registration conflicts abort (Panic).
Result<void> addKnownTypes(scheme::Scheme& scheme);  // NOLINT: the package-level name

}  // namespace pr::v1alpha1

#endif  // PUBLISH_ROUTE_API_TYPES_V1ALPHA1_REGISTER_H_
