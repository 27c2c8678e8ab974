// The Kubernetes list metadata record ("metadata" of every list object): paging and version
// fields, with its JSON form.
//
// Writing leaves out empty texts and an absent remaining item count (a present count is
// written even when 0), so an empty record writes "{}". Reading follows the shared rules of
// api/meta/json_fields.h.
#ifndef PUBLISH_ROUTE_API_META_LIST_META_H_
#define PUBLISH_ROUTE_API_META_LIST_META_H_

#include <cstdint>
#include <optional>
#include <string>

#include "api/meta/json_fields.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

struct ListMeta {
  std::string SelfLink;                       // "selfLink"
  std::string ResourceVersion;                // "resourceVersion"
  std::string Continue;                       // "continue"
  std::optional<int64_t> RemainingItemCount;  // "remainingItemCount"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const ListMeta&) const = default;
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_LIST_META_H_
