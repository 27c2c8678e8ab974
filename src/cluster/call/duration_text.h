// The text form of a duration as the API server reads it in the "timeout" query parameter:
// hours, minutes and seconds with unit letters ("30s", "1m30s", "2h0m0s", "1.5s"), and
// "ms", "µs" or "ns" below one second ("250ms"); "0s" for zero.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_DURATION_TEXT_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_DURATION_TEXT_H_

#include <chrono>
#include <string>

namespace pr::cluster {

std::string FormatDuration(std::chrono::nanoseconds duration);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_DURATION_TEXT_H_
