// The abort for programming errors found while the scheme is filled (a kind registered twice for
// different types, a missing version). Such faults are in the program, not in its input, so
// they end the process the way the run's abort does instead of travelling back as errors.
#ifndef PUBLISH_ROUTE_API_SCHEME_PANIC_H_
#define PUBLISH_ROUTE_API_SCHEME_PANIC_H_

#include <string_view>

namespace pr::scheme {

// Writes "panic: " and `message` (a tab after every line break inside it) and a line break to
// standard error in one write, then ends the process with exit status 2. Never returns.
[[noreturn]] void Panic(std::string_view message);

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_PANIC_H_
