#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace pr {
namespace {

using namespace std::string_literals;

TEST(JsonStringTest, EscapesExactlyTheWireRules) {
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
  w.Int(INT64_MIN);
  w.Int(INT64_MAX);
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.Key("b<");
  w.Bool(true);
  w.Key("c");
  w.Bool(false);
  w.Key("d");
  w.Null();
  w.Key("e");
  w.Raw("{\"x\":1.50}");
  w.Key("f");
  w.String("");
  w.EndObject();
  EXPECT_EQ(
      "{\"a\":[0,-12,-9223372036854775808,9223372036854775807,{},[]],\"b\\u003c\":true,"
      "\"c\":false,\"d\":null,\"e\":{\"x\":1.50},\"f\":\"\"}",
      w.text());
}

}  // namespace
}  // namespace pr
