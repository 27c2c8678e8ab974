// The Kubernetes Status record: the outcome of an API call, sent by the server with failed
// answers (and by some calls with success), with its JSON form. The route client reads an
// error answer into a Status and uses its message as the error's text.
//
// Registered as the unversioned kind "Status" under the empty group and version "v1". Reading
// follows the shared rules of api/meta/json_fields.h, so a real server's body, with keys this
// record does not carry, reads leniently. Writing leaves out empty texts, zero numbers and an
// absent details record, like the server does.
#ifndef PUBLISH_ROUTE_API_META_STATUS_H_
#define PUBLISH_ROUTE_API_META_STATUS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/meta/json_fields.h"
#include "api/meta/list_meta.h"
#include "api/meta/object.h"
#include "api/meta/value_object.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

// The values of Status.status.
inline constexpr const char kStatusSuccess[] = "Success";
inline constexpr const char kStatusFailure[] = "Failure";

// One cause of a failure, often naming the field it concerns.
struct StatusCause {
  std::string Type;     // "reason": a machine-readable cause such as "FieldValueInvalid"
  std::string Message;  // "message"
  std::string Field;    // "field": e.g. "spec.routes[0].match"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const StatusCause&) const = default;
};

// Extra data about the object a Status concerns.
struct StatusDetails {
  std::string Name;                 // "name"
  std::string Group;                // "group"
  std::string Kind;                 // "kind"
  std::string UID;                  // "uid"
  std::vector<StatusCause> Causes;  // "causes"
  int32_t RetryAfterSeconds = 0;    // "retryAfterSeconds"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const StatusDetails&) const = default;
};

class Status : public ValueObject<Status> {
 public:
  static constexpr std::string_view kTypeName = "Status";
  static constexpr std::string_view kPackagePath = "publish-route/api/meta";

  // The header is ValueObject::type_meta.
  meta::ListMeta ListMeta;               // "metadata"
  std::string StatusValue;               // "status": kStatusSuccess or kStatusFailure
  std::string Message;                   // "message": the human-readable description
  std::string Reason;                    // "reason": e.g. "AlreadyExists", "NotFound"
  std::optional<StatusDetails> Details;  // "details"
  int32_t Code = 0;                      // "code": the HTTP status code

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const ReadOptions& options) override;
  bool operator==(const Status&) const = default;
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_STATUS_H_
