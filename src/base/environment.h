// The environment seam: variables are looked up through an EnvLookup, so
// tests hand in their own values instead of changing the process environment.
#ifndef PUBLISH_ROUTE_BASE_ENVIRONMENT_H_
#define PUBLISH_ROUTE_BASE_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>

#include "base/sys.h"

namespace pr {

// The value of an environment variable, or nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The lookup in the process environment.
inline EnvLookup ProcessEnvironment() {
  return [](const char* name) { return LookupEnv(name); };
}

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_ENVIRONMENT_H_
