#include "base/shared_library.h"

#include <dlfcn.h>

#include <string>

namespace pr {

Result<SharedLibrary> SharedLibrary::Load(const char* soname, const char* what) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return Error(std::string("loading ") + what + ": " + (why != nullptr ? why : soname));
  }
  return SharedLibrary(handle);  // never closed: its code may run until the process ends
}

void* SharedLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace pr
