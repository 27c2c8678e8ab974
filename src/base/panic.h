// The "panic: " form of a fatal message, and the abort for programming errors found while the
// scheme is filled (a kind registered twice for different types, a missing version). Such
// faults are in the program, not in its input, so they end the process the way the run's abort
// does instead of travelling back as errors.
#ifndef PUBLISH_ROUTE_BASE_PANIC_H_
#define PUBLISH_ROUTE_BASE_PANIC_H_

#include <string>
#include <string_view>

namespace pr {

// "panic: " and `message` with a tab after every line break inside it (so continuation lines
// stay readable under the first), and a final line break.
std::string PanicText(std::string_view message);

// Writes PanicText(message) to standard error in one write, then ends the process with exit
// status 2. Never returns.
[[noreturn]] void Panic(std::string_view message);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_PANIC_H_
