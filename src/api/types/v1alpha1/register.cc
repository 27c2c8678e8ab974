#include "api/types/v1alpha1/register.h"

#include "api/scheme/meta_register.h"
#include "api/types/v1alpha1/ingressroute.h"

namespace pr::v1alpha1 {
namespace {

// The route types are named by their path in the messages of every scheme, also of one that
// does not hold them (an encoder given a route says which type it does not know).
PR_RECORD_TYPE_NAMES(kRouteTypeNames) = {scheme::RecordTypeNameOf<IngressRoute>(),
                                         scheme::RecordTypeNameOf<IngressRouteList>()};

constinit const SchemeFunc kSchemeFuncs[] = {addKnownTypes};

}  // namespace

constinit const meta::GroupVersion SchemeGroupVersion{"traefik.io", "v1alpha1"};

constinit const SchemeBuilderList SchemeBuilder{kSchemeFuncs};

Result<void> SchemeBuilderList::AddToScheme(scheme::Scheme& scheme) const {
  for (SchemeFunc func : funcs_) {
    if (Result<void> r = func(scheme); !r.ok()) return r;
  }
  return Ok();
}

Result<void> AddToScheme(scheme::Scheme& scheme) { return SchemeBuilder.AddToScheme(scheme); }

Result<void> addKnownTypes(scheme::Scheme& scheme) {
  scheme.AddKnownTypes<IngressRoute, IngressRouteList>(SchemeGroupVersion);
  scheme::AddToGroupVersion(scheme, SchemeGroupVersion);
  return Ok();
}

}  // namespace pr::v1alpha1
