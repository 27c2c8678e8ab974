// A point in time as the object metadata carries it (creation and deletion timestamps, the
// time of a managed-fields entry), with its JSON form.
//
// Kept to the nanosecond and always in UTC. The zero point in time is the empty value,
// 0001-01-01T00:00:00Z (reading that instant gives the zero value too). In JSON a time is an
// RFC 3339 string in UTC to whole seconds with the suffix "Z" ("2024-05-01T10:20:30Z"), or null
// for the zero point in time.
#ifndef PUBLISH_ROUTE_API_META_TIME_H_
#define PUBLISH_ROUTE_API_META_TIME_H_

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/meta/json_fields.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

class Time {
 public:
  Time() = default;  // the zero point in time

  // Parses an RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS", an optional fraction of any length
  // (kept to nanoseconds), and "Z" or a "+HH:MM"/"-HH:MM" offset. Fields are range-checked
  // (day within its month, second at most 59). Error: `parsing time "<text>": <reason>`.
  static Result<Time> ParseRfc3339(std::string_view text);

  bool IsZero() const { return seconds_ == 0 && nanos_ == 0; }
  int64_t UnixSeconds() const;
  int32_t Nanos() const { return nanos_; }

  // "YYYY-MM-DDTHH:MM:SSZ" in UTC, the fraction dropped. Only years 0000 to 9999 are RFC 3339;
  // the year before or after them (reachable through an offset) is written with its full
  // digits and sign, so writing never fails.
  std::string Rfc3339() const;

  // JSON: the RFC 3339 string, or null for the zero point in time.
  void WriteJson(JsonWriter& out) const;
  // Reads null (zero) or an RFC 3339 date-time string; anything else is an error.
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);

  auto operator<=>(const Time&) const = default;

 private:
  int64_t seconds_ = 0;  // since 0001-01-01T00:00:00Z, so the default value is the zero time
  int32_t nanos_ = 0;
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_TIME_H_
