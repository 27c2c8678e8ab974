#include "api/scheme/process_scheme.h"

#include "api/scheme/meta_register.h"

namespace pr::scheme {

Scheme& ProcessScheme() {
  // Built on first use and never destroyed: code that runs during static initialisation or at
  // exit may still reach it.
  static Scheme* const scheme = [] {
    auto* made = new Scheme();
    AddToGroupVersion(*made, meta::GroupVersion{"", "v1"});
    return made;
  }();
  return *scheme;
}

namespace {

// Fills the scheme during static initialisation, so it is complete before main runs even if
// nothing else touched it earlier.
[[maybe_unused]] Scheme& kFilledBeforeMain = ProcessScheme();

}  // namespace

}  // namespace pr::scheme
