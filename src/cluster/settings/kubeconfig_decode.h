// Mapping a parsed kubeconfig document (YAML read as JSON values) onto the Kubeconfig record.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_

#include "base/error.h"
#include "base/json.h"
#include "cluster/settings/kubeconfig.h"

namespace pr::cluster {

// Maps a parsed document onto the record: null is an empty document; a missing apiVersion is
// "v1" and a missing kind "Config", anything else is refused; a value of the wrong type fails
// with its place, e.g. `clusters[0].cluster.server: expected a string, got a number`; "-data"
// values are base64 and decoded. Applies the interactiveMode default ("IfAvailable" for the
// exec API versions v1beta1 and v1alpha1) and refuses a name repeated within one list.
Result<Kubeconfig> DecodeKubeconfig(const JsonValue& document);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_
