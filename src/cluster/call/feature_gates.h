// The client feature switches, read from the environment variables "KUBE_FEATURE_" + name once
// per process. Only the two CBOR switches change anything here; the other known names are read
// for the error line a bad value gives.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_FEATURE_GATES_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_FEATURE_GATES_H_

#include "base/system.h"

namespace pr::cluster {

struct CborSwitches {
  bool allow = false;   // ClientsAllowCBOR
  bool prefer = false;  // ClientsPreferCBOR
};

// Reads the switches ClientsAllowCBOR, ClientsPreferCBOR, InOrderInformers,
// InOrderInformersBatchProcess, InformerResourceVersion and WatchListClient.
// "1", "t", "T", "TRUE", "true", "True" turn a switch on, "0", "f", "F", "FALSE", "false",
// "False" off; unset leaves it off. Any other value (the empty text included) leaves it off and
// writes the error log line "Unhandled Error" with the error
// "cannot set feature gate %q to %q, due to %v".
CborSwitches ReadFeatureGates(System& system);

// The switches of this process: read from `system`'s environment on the first call, the same
// values (and no further log lines) afterwards for that system. Thread-safe.
const CborSwitches& ProcessCborSwitches(System& system);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_FEATURE_GATES_H_
