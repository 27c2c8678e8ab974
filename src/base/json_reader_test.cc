#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/address_space_test_util.h"
#include "base/json_writer.h"

namespace pr {
namespace {

using namespace std::string_literals;

TEST(JsonParseTest, KeepsNumbersAsWrittenAndRepeatedKeysInOrder) {
  Result<JsonValue> v = ParseJson(
      " {\"n\":[1.50,-0,1e1,123456789012345678901234567890,-2E-3],\"k\":1,\"o\":{},\"k\":"
      "\"two\",\"s\":\"\\u00e9\\ud83d\\ude00\\u0000\\/\",\"t\":true,\"z\":null} \n\t");
  ASSERT_TRUE(v.ok()) << v.error().text();
  ASSERT_EQ(JsonValue::Kind::kObject, v->kind);
  ASSERT_EQ(7u, v->members.size());
  const char* keys[] = {"n", "k", "o", "k", "s", "t", "z"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(keys[i], v->members[i].first);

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
  EXPECT_EQ(nullptr, v->Find("K"));
  EXPECT_EQ(JsonValue::Number("1"), v->members[1].second);
  EXPECT_EQ(JsonValue::Object(), v->members[2].second);
  EXPECT_EQ(JsonValue::String("\xc3\xa9\xf0\x9f\x98\x80\0/"s), v->members[4].second);
  EXPECT_EQ(JsonValue::Bool(true), v->members[5].second);
  EXPECT_TRUE(v->members[6].second.is_null());
}

TEST(JsonParseTest, KeepsInvalidUtf8BytesForTheWriter) {
  Result<JsonValue> v = ParseJson("\"a\xff\"");
  ASSERT_TRUE(v.ok()) << v.error().text();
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
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(c.want, v.error().text());
  }
}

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
    SCOPED_TRACE(c.want);
    Result<JsonValue> v = ParseJson(c.in);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(c.want, v.error().text());
  }
}

TEST(JsonParseDeathTest, ReaderOutOfMemoryIsTheNormalAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reports failed allocations itself";
  // The reader copies the string onto its stack before it hands it on: 64 MiB that do not fit.
  const std::string text = "\"" + std::string(64 << 20, 'x') + "\"";
  EXPECT_EXIT(
      {
        LimitAddressSpaceToCurrentPlus(16 << 20);
        (void)ParseJson(text);
      },
      testing::ExitedWithCode(2), "^panic: out of memory\n$");
}

}  // namespace
}  // namespace pr
