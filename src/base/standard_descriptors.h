// Descriptors 0, 1 and 2 at start-up.
//
// A process started with standard input, output or error closed hands the first descriptors it
// opens the numbers 0 to 2: the kubeconfig file or the connection to the API server would then
// double as standard error, and the abort text or a log line would be written into it. Filling
// the gaps with /dev/null before anything else is opened keeps every later descriptor at 3 or
// above, and the abort goes nowhere rather than somewhere wrong.
#ifndef PUBLISH_ROUTE_BASE_STANDARD_DESCRIPTORS_H_
#define PUBLISH_ROUTE_BASE_STANDARD_DESCRIPTORS_H_

#include "base/error.h"

namespace pr {

// Opens /dev/null (read and write, inherited by programs we start) on each of the descriptors
// 0, 1 and 2 that is closed; open ones are left alone. Call it first, while the process has no
// other thread. Fails with "open /dev/null: reason" when /dev/null cannot be opened.
Result<void> OpenStandardDescriptors();

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_STANDARD_DESCRIPTORS_H_
