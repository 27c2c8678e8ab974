/*
 * Pins the exact bytes the JSON writer emits and the exact values, error texts and offsets the
 * reader returns. The rule-by-rule tests walk a table of inputs and expected results, and a trace
 * names the row that fails. Other tests send parsed text straight back through the writer, so a
 * change to either side can break them. The last test makes an allocation fail and therefore runs
 * its body in a child process.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/address_space_test_util.h"

namespace pr {
namespace {

using namespace std::string_literals;

TEST(JsonStringTest, EscapesExactlyTheWireRules) {
  // The fields are std::string, not const char*, so that a row can hold a NUL byte: "a\0b"s is
  // three bytes, while the plain literal would be cut to "a".
  struct Case {
    std::string in;
    std::string want;  // without the surrounding quotes
  } cases[] = {
      {"plain text", "plain text"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"\x01\x1f\x0b"s, "\\u0001\\u001f\\u000b"},
      {"a\0b"s, "a\\u0000b"},
      {"\x7f", "\x7f"},
      {"<>&", "\\u003c\\u003e\\u0026"},
      {"Host(`a`) && Path(`/x`)", "Host(`a`) \\u0026\\u0026 Path(`/x`)"},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
      // Neighbours of U+2028/U+2029 stay as they are.
      {"\xe2\x80\xa7\xe2\x80\xaa", "\xe2\x80\xa7\xe2\x80\xaa"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a real U+FFFD is valid UTF-8 and copied
      // Each byte that is not part of valid UTF-8 becomes one \ufffd.
      {"\xff", "\\ufffd"},
      {"\x80", "\\ufffd"},
      {"a\xc3", "a\\ufffd"},
      {"\xe2\x82z", "\\ufffd\\ufffdz"},
      {"\xc0\xaf", "\\ufffd\\ufffd"},                        // overlong '/'
      {"\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},             // overlong, 3 bytes
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},             // UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // beyond U+10FFFF
      {"\xc3\xa9\xff\xc3\xa9", "\xc3\xa9\\ufffd\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Starts with a byte already in the buffer to show that the function appends and leaves
    // earlier output alone.
    std::string out = "x";
    AppendJsonString(out, c.in);
    EXPECT_EQ("x\"" + c.want + "\"", out);
  }
}

TEST(JsonWriterTest, PlacesSeparatorsAndWritesScalars) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.BeginArray();
  w.Int(0);
  w.Int(-12);
  // The magnitude of INT64_MIN does not fit in an int64_t, so a writer that negated the value
  // before printing digits would fail here.
  w.Int(INT64_MIN);
  w.Int(INT64_MAX);
  // Empty containers as later elements: each needs a comma before it and none inside, giving
  // ",{},[]".
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  // First key after a closed array. The writer must be back in the outer object's state, which
  // already has a member, so a comma is due. The '<' shows that keys are escaped like string
  // values.
  w.Key("b<");
  w.Bool(true);
  w.Key("c");
  w.Bool(false);
  w.Key("d");
  w.Null();
  w.Key("e");
  // The trailing zero of 1.50 must survive, which shows that the text is copied through. It still
  // counts as one value, so the next key gets its comma.
  w.Raw("{\"x\":1.50}");
  w.Key("f");
  w.String("");
  w.EndObject();
  EXPECT_EQ(
      "{\"a\":[0,-12,-9223372036854775808,9223372036854775807,{},[]],\"b\\u003c\":true,"
      "\"c\":false,\"d\":null,\"e\":{\"x\":1.50},\"f\":\"\"}",
      w.text());
}

TEST(JsonParseTest, KeepsNumbersAsWrittenAndRepeatedKeysInOrder) {
  Result<JsonValue> v = ParseJson(
      " {\"n\":[1.50,-0,1e1,123456789012345678901234567890,-2E-3],\"k\":1,\"o\":{},\"k\":"
      "\"two\",\"s\":\"\\u00e9\\ud83d\\ude00\\u0000\\/\",\"t\":true,\"z\":null} \n\t");
  ASSERT_TRUE(v.ok()) << v.error().text();
  ASSERT_EQ(JsonValue::Kind::kObject, v->kind);
  ASSERT_EQ(7u, v->members.size());
  const char* keys[] = {"n", "k", "o", "k", "s", "t", "z"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(keys[i], v->members[i].first);

  // Through a double, 1.50 and 1e1 would lose their spelling and the 30-digit integer its low
  // digits, so the literal text is compared.
  const JsonValue& numbers = v->members[0].second;
  ASSERT_EQ(5u, numbers.items.size());
  const char* literals[] = {"1.50", "-0", "1e1", "123456789012345678901234567890", "-2E-3"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(JsonValue::Kind::kNumber, numbers.items[i].kind);
    EXPECT_EQ(literals[i], numbers.items[i].text);
  }
  // Find gives the last of the repeated members.
  ASSERT_NE(nullptr, v->Find("k"));
  EXPECT_EQ(JsonValue::String("two"), *v->Find("k"));
  // Key lookup is case-sensitive, and a missing key gives a null pointer, not an error.
  EXPECT_EQ(nullptr, v->Find("K"));
  // The earlier "k" is still there at its own position, although Find passes over it.
  EXPECT_EQ(JsonValue::Number("1"), v->members[1].second);
  EXPECT_EQ(JsonValue::Object(), v->members[2].second);
  EXPECT_EQ(JsonValue::String("\xc3\xa9\xf0\x9f\x98\x80\0/"s), v->members[4].second);
  EXPECT_EQ(JsonValue::Bool(true), v->members[5].second);
  EXPECT_TRUE(v->members[6].second.is_null());
}

TEST(JsonParseTest, KeepsInvalidUtf8BytesForTheWriter) {
  Result<JsonValue> v = ParseJson("\"a\xff\"");
  ASSERT_TRUE(v.ok()) << v.error().text();
  // The reader does not replace the bad byte. Only the writer does, so this value does not
  // round-trip to its source text.
  EXPECT_EQ("a\xff", v->text);
  EXPECT_EQ("\"a\\ufffd\"", WriteJsonCompact(*v));
}

TEST(JsonParseTest, CompactWriteRoundTrips) {
  const std::string text =
      "{\"a\":[1,-2.5e10,\"x\\\"y\",null,true,false,{\"b\":{}}],\"a\":[],\"c\":\"\\u003c\"}";
  Result<JsonValue> v = ParseJson(text);
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(text, WriteJsonCompact(*v));
}

// Offsets count bytes from 0. They point at the first unexpected byte, or at the input's length
// when it ends too soon: "nulL" and "nul" both fail at 3, with different messages. A bad escape is
// reported at its backslash and an oversized number at its first digit. In "01" the number ends
// after the zero, so the 1 is trailing text at offset 1. A NUL byte does not end the input: in the
// row "{}\0{}" it is reported as unexpected text.
TEST(JsonParseTest, RejectsMalformedText) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"", "invalid JSON at offset 0: unexpected end of input"},
      {"   ", "invalid JSON at offset 3: unexpected end of input"},
      {"{", "invalid JSON at offset 1: unexpected end of input"},
      {"{\"a\":1", "invalid JSON at offset 6: unexpected end of input"},
      {"[1,]", "invalid JSON at offset 3: invalid value"},
      {"{\"a\":1,}", "invalid JSON at offset 7: expected a string key"},
      {"{a:1}", "invalid JSON at offset 1: expected a string key"},
      {"{\"a\" 1}", "invalid JSON at offset 5: expected ':' after an object key"},
      {"{\"a\":1 \"b\":2}", "invalid JSON at offset 7: expected ',' or '}' after an object member"},
      {"[1 2]", "invalid JSON at offset 3: expected ',' or ']' after an array element"},
      {"{} x", "invalid JSON at offset 3: unexpected text after the top-level value"},
      {"{}\0{}"s, "invalid JSON at offset 2: unexpected text after the top-level value"},
      {"1 2", "invalid JSON at offset 2: unexpected text after the top-level value"},
      {"nul", "invalid JSON at offset 3: unexpected end of input"},
      {"nulL", "invalid JSON at offset 3: invalid value"},
      {"True", "invalid JSON at offset 0: invalid value"},
      {"01", "invalid JSON at offset 1: unexpected text after the top-level value"},
      {"+1", "invalid JSON at offset 0: invalid value"},
      {"[1.]", "invalid JSON at offset 3: expected a digit after the decimal point"},
      {"[1e]", "invalid JSON at offset 3: expected a digit in the exponent"},
      {"[NaN]", "invalid JSON at offset 1: invalid value"},
      {"\"abc", "invalid JSON at offset 4: unexpected end of input"},
      {"\"a\x01\"", "invalid JSON at offset 2: control character in a string"},
      {"\"a\0\""s, "invalid JSON at offset 2: unterminated string"},
      {"\"\\x\"", "invalid JSON at offset 1: invalid escape in a string"},
      {"\"\\u12g4\"", "invalid JSON at offset 1: invalid \\u escape in a string"},
      {"\"\\ud800\"", "invalid JSON at offset 1: invalid surrogate in a \\u escape"},
      {"[1e400]", "invalid JSON at offset 1: number too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<JsonValue> v = ParseJson(c.in);
    // Fatal on purpose, since the next line reads the error, which only a failed result has.
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(c.want, v.error().text());
  }
}

// The limit is inclusive: 10000 open brackets fill offsets 0 to 9999 and pass, and the opener at
// offset 10000 is refused. An object counts as a level just like an array. The expected messages
// spell out 10000, so they must change together with kMaxJsonDepth.
TEST(JsonParseTest, LimitsNestingDepth) {
  const std::string deepest_allowed =
      std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  Result<JsonValue> ok = ParseJson(deepest_allowed);
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  // The value round-trips through the (recursive) writer at that depth.
  EXPECT_EQ(deepest_allowed, WriteJsonCompact(*ok));

  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
       "invalid JSON at offset 10000: nesting deeper than 10000 levels"},
      {std::string(kMaxJsonDepth, '[') + "{\"a\":1}" + std::string(kMaxJsonDepth, ']'),
       "invalid JSON at offset 10000: nesting deeper than 10000 levels"},
      // Far deeper than any stack could take if the reader recursed.
      {std::string(100000, '['), "invalid JSON at offset 10000: nesting deeper than 10000 levels"},
  };
  for (const Case& c : cases) {
    // Traces the message and not the input, which runs to as many as 100000 characters.
    SCOPED_TRACE(c.want);
    Result<JsonValue> v = ParseJson(c.in);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(c.want, v.error().text());
  }
}

// The form decides, not the value: 10.0 and 1e1 are whole numbers but give nullopt.
// 9223372036854775808 is one past INT64_MAX and is refused, not wrapped or clamped. Literals such
// as "007", "+1" and "" are built directly because ParseJson would reject them first.
TEST(JsonNumberTest, AcceptsOnlyIntegerFormIn64BitRange) {
  struct Case {
    const char* literal;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"10", 10},
      {"-42", -42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"10.5", std::nullopt},
      {"10.0", std::nullopt},
      {"1e1", std::nullopt},
      {"1E1", std::nullopt},
      {"007", std::nullopt},
      {"+1", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(c.want, JsonNumberAsInt64(JsonValue::Number(c.literal)));
  }
  // Only numbers count: the same digits in a string are no integer.
  EXPECT_EQ(std::nullopt, JsonNumberAsInt64(JsonValue::String("10")));
}

TEST(JsonParseDeathTest, ReaderOutOfMemoryIsTheNormalAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reports failed allocations itself";
  // The reader copies the string onto its stack before it hands it on: 64 MiB that do not fit.
  const std::string text = "\"" + std::string(64 << 20, 'x') + "\"";
  // The body runs in a child process, so neither the memory limit nor the exit touches the other
  // tests. The 64 MiB text exists before the limit is set, so only the reader's copy has to fit in
  // the 16 MiB of headroom. Status 2 and the panic line are what AbortOutOfMemory produces.
  EXPECT_EXIT(
      {
        LimitAddressSpaceToCurrentPlus(16 << 20);
        (void)ParseJson(text);
      },
      testing::ExitedWithCode(2), "^panic: out of memory\n$");
}

}  // namespace
}  // namespace pr
