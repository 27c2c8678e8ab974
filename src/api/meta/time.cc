/*
 * Parses RFC 3339 texts into a count of seconds since 0001-01-01 plus nanoseconds, and formats
 * that count back as UTC. ParseRfc3339 and ReadJson share one parser, which returns either the
 * instant or a reason, and each wraps the reason in its own error text. Calendar work is done in
 * days since 1970 with std::chrono, so a fixed shift between the two epochs is added when parsing
 * and taken off when formatting.
 */
#include "api/meta/time.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/quote.h"

namespace pr::meta {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 0001-01-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kUnixToInternal =
    -int64_t{sys_days(std::chrono::year(1) / 1 / 1).time_since_epoch().count()} * kSecondsPerDay;

// Reads `count` decimal digits at `pos`, advancing it; nullopt when they are not all digits.
std::optional<int> Digits(std::string_view s, size_t& pos, size_t count) {
  // The width is exact: a year of "24-0" fails at the dash. A failure leaves pos where it was.
  if (pos + count > s.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// On a mismatch pos stays put, so the caller can try another character at the same place, as the
// offset step does with 'Z' and then a sign.
bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// nanos counts forward from internal_seconds, also before 1970: 1969-12-31T23:59:59.25Z is Unix
// second -1 plus 250000000.
struct Parsed {
  int64_t internal_seconds;
  int32_t nanos;
};

// The parsed instant, or the reason why `s` is not an RFC 3339 date-time.
std::variant<Parsed, std::string> Parse(std::string_view s) {
  const std::string kFormat = "expected the form 2006-01-02T15:04:05Z or with an offset +07:00";
  size_t pos = 0;
  // The shape is read before the date and clock ranges are checked, so "2024-13-01" without a time
  // reports the form, not the month.
  std::optional<int> year = Digits(s, pos, 4);
  if (!year || !Expect(s, pos, '-')) return kFormat;
  std::optional<int> month = Digits(s, pos, 2);
  if (!month || !Expect(s, pos, '-')) return kFormat;
  std::optional<int> day = Digits(s, pos, 2);
  if (!day || !Expect(s, pos, 'T')) return kFormat;
  std::optional<int> hour = Digits(s, pos, 2);
  if (!hour || !Expect(s, pos, ':')) return kFormat;
  std::optional<int> minute = Digits(s, pos, 2);
  if (!minute || !Expect(s, pos, ':')) return kFormat;
  std::optional<int> second = Digits(s, pos, 2);
  if (!second) return kFormat;
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // The first digit is worth 100000000 ns, so ".5" gives 500000000. After nine digits the scale
    // divides down to 0 and further digits add nothing, which also keeps nanos below one billion.
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits beyond the ninth are below a nanosecond and dropped.
      nanos += static_cast<int32_t>((s[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return kFormat;
  }
  int offset_seconds = 0;
  // 'Z' needs no work, as the offset is already 0.
  if (Expect(s, pos, 'Z')) {
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    std::optional<int> offset_hour = Digits(s, pos, 2);
    if (!offset_hour || !Expect(s, pos, ':')) return kFormat;
    std::optional<int> offset_minute = Digits(s, pos, 2);
    if (!offset_minute) return kFormat;
    if (*offset_hour > 23 || *offset_minute > 59) return "time zone offset out of range";
    // "+02:00" gives 7200 and "-04:30" gives -16200.
    offset_seconds = sign * (*offset_hour * 3600 + *offset_minute * 60);
  } else {
    return kFormat;
  }
  if (pos != s.size()) return kFormat;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                            std::chrono::day(*day)};
  // The month goes first because date.ok() is also false for a bad month. Four digits always make
  // a valid year, so what remains after this check is a bad day.
  if (!date.month().ok()) return "month out of range";
  if (!date.ok()) return "day out of range";
  if (*hour > 23) return "hour out of range";
  if (*minute > 59) return "minute out of range";
  if (*second > 59) return "second out of range";
  int64_t local = int64_t{sys_days(date).time_since_epoch().count()} * kSecondsPerDay +
                  *hour * 3600 + *minute * 60 + *second;
  // Local time is ahead of UTC by the offset, hence the subtraction: 2024-05-01T12:20:30+02:00 is
  // 1714566030 - 7200 = 1714558830 in Unix seconds, stored as 63850155630.
  return Parsed{local - offset_seconds + kUnixToInternal, nanos};
}

}  // namespace

int64_t Time::UnixSeconds() const { return seconds_ - kUnixToInternal; }

Result<Time> Time::ParseRfc3339(std::string_view text) {
  auto parsed = Parse(text);
  if (auto* reason = std::get_if<std::string>(&parsed)) {
    return Error(fmt::format("parsing time {}: {}", Quote(text), *reason));
  }
  Time t;
  t.seconds_ = std::get<Parsed>(parsed).internal_seconds;
  t.nanos_ = std::get<Parsed>(parsed).nanos;
  return t;
}

std::string Time::Rfc3339() const {
  // Floor division, so instants before 0001-01-01 still get a proper time of day.
  int64_t whole_days = seconds_ / kSecondsPerDay;
  int64_t rest = seconds_ % kSecondsPerDay;
  // For seconds_ = -1 the division truncates to day 0 with rest -1; the correction gives day -1
  // and rest 86399, that is 0000-12-31T23:59:59Z.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --whole_days;
  }
  // The shift is a whole number of days, 719162, so this division loses nothing.
  const int64_t days_since_epoch = whole_days - kUnixToInternal / kSecondsPerDay;
  const year_month_day date{sys_days(days{days_since_epoch})};
  const int year = static_cast<int>(date.year());
  return fmt::format("{}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z",
                     year >= 0 && year <= 9999 ? fmt::format("{:04d}", year) : std::to_string(year),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     rest / 3600, rest / 60 % 60, rest % 60);
}

void Time::WriteJson(JsonWriter& out) const {
  // One nanosecond past the zero point is not zero, so it is written as a string, not as null.
  if (IsZero()) {
    out.Null();
  } else {
    out.String(Rfc3339());
  }
}

Result<void> Time::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  if (json.is_null()) {
    *this = Time();
    return Ok();
  }
  if (json.kind != JsonValue::Kind::kString) {
    return ctx.CannotRead(json, "expected an RFC 3339 date-time string");
  }
  auto parsed = Parse(json.text);
  // Returns before either member is assigned, so a failed read keeps the old value.
  if (auto* reason = std::get_if<std::string>(&parsed)) {
    return ctx.CannotRead(json, "not an RFC 3339 date-time: " + *reason);
  }
  seconds_ = std::get<Parsed>(parsed).internal_seconds;
  nanos_ = std::get<Parsed>(parsed).nanos;
  return Ok();
}

}  // namespace pr::meta
