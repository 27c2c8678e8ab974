/*
 * Checks Time from the outside: parsing, UTC output, the zero value, rejected texts, years beyond
 * four digits, and the JSON form. Rows compare Unix seconds, nanoseconds and the written text
 * separately, since writing drops the fraction and the offset. Error texts are compared in full,
 * so rewording a reason in the parser means changing the tables here as well.
 */
#include "api/meta/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pr::meta {
namespace {

// The instant an RFC 3339 text names.
Time At(std::string_view text) {
  Result<Time> t = Time::ParseRfc3339(text);
  // EXPECT is used because gtest's ASSERT macros need a function returning void; on a bad text the
  // failure is recorded and the zero time returned.
  EXPECT_TRUE(t.ok()) << t.error().text();
  return t.ok() ? *t : Time();
}

TEST(TimeTest, ParsesRfc3339AndWritesUtcWholeSeconds) {
  // The rows pair one instant with several spellings: 12:20:30+02:00 and 05:50:30-04:30 are both
  // 10:20:30Z. The +01:00 row at 00:30 moves the UTC date back to the previous day and month. For
  // 23:59:59.25 on the last day of 1969 the seconds are -1 with 250000000 ns forward, not 0 with a
  // negative fraction.
  struct Case {
    const char* text;
    int64_t unix_seconds;
    int32_t nanos;
    const char* written;
  } cases[] = {
      {"2024-05-01T10:20:30Z", 1714558830, 0, "2024-05-01T10:20:30Z"},
      {"2024-05-01T12:20:30+02:00", 1714558830, 0, "2024-05-01T10:20:30Z"},
      {"2024-05-01T05:50:30.123456789-04:30", 1714558830, 123456789, "2024-05-01T10:20:30Z"},
      {"2024-05-01T10:20:30.5Z", 1714558830, 500000000, "2024-05-01T10:20:30Z"},
      {"2024-05-01T00:30:00+01:00", 1714519800, 0, "2024-04-30T23:30:00Z"},
      {"2024-02-29T23:59:59Z", 1709251199, 0, "2024-02-29T23:59:59Z"},
      {"2000-02-29T00:00:00Z", 951782400, 0, "2000-02-29T00:00:00Z"},
      {"1970-01-01T00:00:00Z", 0, 0, "1970-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59.25Z", -1, 250000000, "1969-12-31T23:59:59Z"},
      {"0000-03-01T00:00:00Z", -62162035200, 0, "0000-03-01T00:00:00Z"},
      // Digits below a nanosecond are dropped, not rounded.
      {"9999-12-31T23:59:59.99999999999Z", 253402300799, 999999999, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Time> t = Time::ParseRfc3339(c.text);
    ASSERT_TRUE(t.ok()) << t.error().text();
    EXPECT_EQ(c.unix_seconds, t->UnixSeconds());
    EXPECT_EQ(c.nanos, t->Nanos());
    EXPECT_EQ(c.written, t->Rfc3339());
  }
}

TEST(TimeTest, TheZeroPointInTime) {
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ("0001-01-01T00:00:00Z", Time().Rfc3339());
  Result<Time> t = Time::ParseRfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t->IsZero());
  EXPECT_FALSE(At("1970-01-01T00:00:00Z").IsZero());
  // The seconds equal those of the zero point here, so only the nanosecond part tells the two
  // apart.
  EXPECT_FALSE(Time::ParseRfc3339("0001-01-01T00:00:00.000000001Z")->IsZero());
}

TEST(TimeTest, RejectsMalformedAndOutOfRangeTexts) {
  const std::string kForm = "expected the form 2006-01-02T15:04:05Z or with an offset +07:00";
  // The first rows break the shape: lower-case 't' and 'z', a space for 'T', a dot without digits,
  // trailing text, an offset without its colon, fields of the wrong width. The rest have the right
  // shape but one value out of range. 1900 is not a leap year, being divisible by 100 but not by
  // 400, while 2000 parses in the table above. A leap second, 10:20:60, is refused.
  struct Case {
    const char* text;
    std::string reason;
  } cases[] = {
      {"", kForm},
      {"2024-05-01", kForm},
      {"2024-05-01 10:20:30Z", kForm},
      {"2024-05-01t10:20:30Z", kForm},
      {"2024-05-01T10:20:30", kForm},
      {"2024-05-01T10:20:30z", kForm},
      {"2024-05-01T10:20:30.Z", kForm},
      {"2024-05-01T10:20:30Z ", kForm},
      {"2024-05-01T10:20:30+0200", kForm},
      {"2024-05-01T10:20:30+02", kForm},
      {"24-05-01T10:20:30Z", kForm},
      {"2024-5-01T10:20:30Z", kForm},
      {"+2024-05-01T10:20:30Z", kForm},
      {"2024-00-01T00:00:00Z", "month out of range"},
      {"2024-13-01T00:00:00Z", "month out of range"},
      {"2024-05-00T00:00:00Z", "day out of range"},
      {"2024-04-31T00:00:00Z", "day out of range"},
      {"2023-02-29T00:00:00Z", "day out of range"},
      {"1900-02-29T00:00:00Z", "day out of range"},
      {"2024-05-01T24:00:00Z", "hour out of range"},
      {"2024-05-01T10:60:00Z", "minute out of range"},
      {"2024-05-01T10:20:60Z", "second out of range"},
      {"2024-05-01T10:20:30+24:00", "time zone offset out of range"},
      {"2024-05-01T10:20:30-01:60", "time zone offset out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Time> t = Time::ParseRfc3339(c.text);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ("parsing time \"" + std::string(c.text) + "\": " + c.reason, t.error().text());
  }
}

TEST(TimeTest, OffsetsReachTheYearsAroundRfc3339s) {
  // The seconds decide before the nanoseconds, so 999999999 ns in second 1 still sorts below
  // second 2.
  EXPECT_LT(At("1970-01-01T00:00:01.999999999Z"), At("1970-01-01T00:00:02Z"));
  // Outside RFC 3339's years the year is written in full rather than failing.
  EXPECT_EQ("10000-01-01T00:00:00Z", At("9999-12-31T23:00:00-01:00").Rfc3339());
  // Midnight at +01:00 is 23:00 UTC the day before, which falls in year -1.
  EXPECT_EQ("-1-12-31T23:00:00Z", At("0000-01-01T00:00:00+01:00").Rfc3339());
}

TEST(TimeTest, JsonForm) {
  auto write = [](const Time& t) {
    JsonWriter w;
    t.WriteJson(w);
    return w.Take();
  };
  EXPECT_EQ("null", write(Time()));
  // 999 ns vanish in the text, as JSON carries whole seconds only.
  EXPECT_EQ("\"2024-05-01T10:20:30Z\"", write(At("2024-05-01T10:20:30.000000999Z")));

  ReadOptions options;
  // The member name is what the errors below show as "into t".
  ReadContext ctx = ReadContext(options, "Top").Member("t");
  // Starts at a time other than zero, so the later null has to clear a value and not merely leave
  // a default.
  Time t = At("1970-01-01T00:00:05Z");
  ASSERT_TRUE(t.ReadJson(JsonValue::String("2024-05-01T12:20:30+02:00"), ctx).ok());
  EXPECT_EQ(At("2024-05-01T10:20:30Z"), t);
  ASSERT_TRUE(t.ReadJson(JsonValue::Null(), ctx).ok());
  EXPECT_TRUE(t.IsZero());

  // The first two rows have the wrong JSON kind and get the short reason; the last two are strings
  // that fail to parse, so the parser's own reason follows the prefix.
  struct Case {
    JsonValue json;
    const char* want;
  } cases[] = {
      {JsonValue::Number("1714558830"),
       "json: cannot read 1714558830 into t: expected an RFC 3339 date-time string"},
      {JsonValue::Object(),
       "json: cannot read an object into t: expected an RFC 3339 date-time string"},
      {JsonValue::String("2024-05-01"),
       "json: cannot read \"2024-05-01\" into t: not an RFC 3339 date-time: expected the form "
       "2006-01-02T15:04:05Z or with an offset +07:00"},
      {JsonValue::String("2024-02-30T00:00:00Z"),
       "json: cannot read \"2024-02-30T00:00:00Z\" into t: not an RFC 3339 date-time: day out "
       "of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Every row gets a fresh non-zero time, and the last check shows that the failed read left it
    // unchanged.
    Time keep = At("1970-01-01T00:00:07Z");
    Result<void> r = keep.ReadJson(c.json, ctx);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
    EXPECT_EQ(At("1970-01-01T00:00:07Z"), keep);
  }
}

}  // namespace
}  // namespace pr::meta
