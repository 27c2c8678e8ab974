// The real System, and standard error, which is no part of the seam: the run has one, and
// the log and the abort write it whole. real_system.cc is the only file that calls the
// operating system for files, the environment, the clocks and processes.
#ifndef PUBLISH_ROUTE_BASE_REAL_SYSTEM_H_
#define PUBLISH_ROUTE_BASE_REAL_SYSTEM_H_

#include <memory>
#include <string_view>

#include "base/system.h"

namespace pr {

// The operating system itself.
std::unique_ptr<System> NewRealSystem();

// The operating system's monotonic clock (std::chrono::steady_clock), the same one that
// NewRealSystem() reads; it lives as long as the process.
MonotonicClock& RealMonotonicClock();

// Writes all of `text` to standard error, retrying short and interrupted writes; a failure is
// dropped since there is nowhere left to report it. One call per message keeps lines whole.
void WriteStandardError(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_REAL_SYSTEM_H_
