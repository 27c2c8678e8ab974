// Copy operations of the route records. Every record holds its lists, maps and nested records
// by value, so assignment already duplicates all of them: a copy owns all of its data, a change
// made through either record never shows in the other, and absent lists stay absent while
// present empty lists stay present and empty.
#include <memory>

#include "api/types/v1alpha1/ingressroute.h"

namespace pr::v1alpha1 {

void Middleware::DeepCopyInto(Middleware* out) const { *out = *this; }
void Observability::DeepCopyInto(Observability* out) const { *out = *this; }
void ResponseForwarding::DeepCopyInto(ResponseForwarding* out) const { *out = *this; }
void Cookie::DeepCopyInto(Cookie* out) const { *out = *this; }
void Sticky::DeepCopyInto(Sticky* out) const { *out = *this; }
void Service::DeepCopyInto(Service* out) const { *out = *this; }
void Route::DeepCopyInto(Route* out) const { *out = *this; }
void IngressRouteSpec::DeepCopyInto(IngressRouteSpec* out) const { *out = *this; }

void IngressRoute::DeepCopyInto(IngressRoute* out) const {
  out->TypeMeta = TypeMeta;
  out->ObjectMeta = ObjectMeta;
  // The spec is duplicated too (not shared with the source), unlike a copy that would let the
  // two routes see each other's rule changes.
  Spec.DeepCopyInto(&out->Spec);
}

std::unique_ptr<IngressRoute> IngressRoute::DeepCopy() const {
  auto copy = std::make_unique<IngressRoute>();
  DeepCopyInto(copy.get());
  return copy;
}

std::unique_ptr<meta::Object> IngressRoute::DeepCopyObject() const { return DeepCopy(); }

void IngressRouteList::DeepCopyInto(IngressRouteList* out) const {
  out->TypeMeta = TypeMeta;
  out->ListMeta = ListMeta;
  if (!Items) {
    out->Items.reset();
    return;
  }
  std::vector<IngressRoute> items(Items->size());
  for (size_t i = 0; i < Items->size(); ++i) (*Items)[i].DeepCopyInto(&items[i]);
  out->Items = std::move(items);
}

std::unique_ptr<IngressRouteList> IngressRouteList::DeepCopy() const {
  auto copy = std::make_unique<IngressRouteList>();
  DeepCopyInto(copy.get());
  return copy;
}

std::unique_ptr<meta::Object> IngressRouteList::DeepCopyObject() const { return DeepCopy(); }

}  // namespace pr::v1alpha1
