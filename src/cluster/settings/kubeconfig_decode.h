// Reading a kubeconfig document (YAML or JSON text) onto the Kubeconfig record.
#ifndef PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_
#define PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_

#include <string_view>

#include "base/error.h"
#include "cluster/settings/kubeconfig.h"

namespace pr::cluster {

// Reads the first YAML (or JSON) document of `text` onto the record, straight from the
// parser's events: no document, or a null one, is an empty document; a missing or empty
// apiVersion is "v1" and a missing or empty kind "Config", anything else is refused; a value
// of the wrong type fails with its place, e.g. `clusters[0].cluster.server: expected a string,
// got a number`; boolean fields also take the YAML 1.1 words (yes, no, on, off, y, n in their
// usual cases); "-data" values are base64 and decoded. Applies the interactiveMode default
// ("IfAvailable" for the exec API versions v1beta1 and v1alpha1) and refuses a name repeated
// within one list. A YAML error anywhere in the document wins over every other error, a wrong
// version or kind over the problems of other fields.
//
// `keep` says whose "-data" values the result holds: every entry's, or only those of the
// cluster and the user that the current context selects (FindSelectedEntries); the others are
// decoded all the same, with the same errors, and dropped. A value that stands in `text` as it
// reads (YamlReader::ScalarOffset: plain or quoted, nothing to unescape, only ASCII before it)
// is then not even held decoded while the document is read: a large file's data never piles up.
enum class KeepData { kAll, kSelected };
Result<Kubeconfig> DecodeKubeconfig(std::string_view text, KeepData keep = KeepData::kAll);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_SETTINGS_KUBECONFIG_DECODE_H_
