// C libraries loaded on first use (dlopen), for adapters whose library only some runs need:
// the other runs never map or relocate it. A loaded library stays until the process ends.
#ifndef PUBLISH_ROUTE_BASE_SHARED_LIBRARY_H_
#define PUBLISH_ROUTE_BASE_SHARED_LIBRARY_H_

#include "base/error.h"

namespace pr {

class SharedLibrary {
 public:
  // Loads the library `soname` (looked up as the dynamic loader looks up a needed library,
  // every symbol bound now and kept to itself), or "loading WHAT: REASON" with the dynamic
  // loader's reason.
  static Result<SharedLibrary> Load(const char* soname, const char* what);

  // Sets `fn` to the library's function `name`; false when it has none.
  template <class F>
  bool Find(F*& fn, const char* name) const {
    fn = reinterpret_cast<F*>(Symbol(name));
    return fn != nullptr;
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* Symbol(const char* name) const;

  void* handle_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_SHARED_LIBRARY_H_
