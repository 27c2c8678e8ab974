#include "api/scheme/process_scheme.h"

#include "api/scheme/meta_register.h"

namespace pr::scheme {

Scheme& ProcessScheme() {
  // Built on first use (a run that ends before it registers the route types never builds it)
  // and never destroyed: code that runs at exit may still reach it.
  static Scheme* const scheme = [] {
    auto* made = new Scheme();
    AddToGroupVersion(*made, meta::GroupVersion{"", "v1"});
    return made;
  }();
  return *scheme;
}

}  // namespace pr::scheme
