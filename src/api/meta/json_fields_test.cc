/*
 * Checks the JSON member readers by running text through the parser and the field tables of two
 * sample records, one of which also appears inside the other. Most reading tests start from a
 * fresh record or from one shared filled record, then compare the whole result or the exact error
 * text. Starting from the filled record shows which members an input leaves alone, and starting
 * from a fresh one shows what an input adds. The last test turns to the writing helpers and
 * compares the produced text byte for byte.
 */
#include "api/meta/json_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_reader.h"

namespace pr::meta {
namespace {

// A record with one member of every kind the field readers support.
struct Inner {
  std::string S;
  int64_t I = 0;
  // The context carries the path that led here, so this one table yields messages for nested.i as
  // well as records[1].s.
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx) {
    return ReadFields(json, ctx, {{"s", &S}, {"i", &I}});
  }
  bool operator==(const Inner&) const = default;
};

// Pairs plain members with optional ones of the same kind (Int and OptInt, Nested and OptNested),
// because null treats the two differently. Header takes two table entries, one for each of its
// texts.
struct Outer {
  TypeMeta Header;
  std::string Text;
  int64_t Int = 0;
  int32_t Small = 0;
  bool Flag = false;
  std::optional<int64_t> OptInt;
  std::optional<bool> OptBool;
  std::map<std::string, std::string> Map;
  std::optional<std::vector<std::string>> List;
  std::vector<std::string> Plain;
  Inner Nested;
  std::optional<Inner> OptNested;
  std::optional<std::vector<Inner>> Records;
  std::vector<Inner> PlainRecords;

  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx) {
    // The table holds addresses of this record's own members, so values land in it as they are
    // read; there is no temporary that could be dropped after an error.
    return ReadFields(json, ctx,
                      {KindField(&Header),
                       ApiVersionField(&Header),
                       {"text", &Text},
                       {"int", &Int},
                       {"small", &Small},
                       {"flag", &Flag},
                       {"optInt", &OptInt},
                       {"optBool", &OptBool},
                       {"map", &Map},
                       {"list", &List},
                       {"plain", &Plain},
                       {"nested", &Nested},
                       {"optNested", &OptNested},
                       {"records", &Records},
                       {"plainRecords", &PlainRecords}});
  }
  // Compares every member, so a single check on the whole record also proves that nothing else
  // changed. A member added to the record joins the comparison by itself.
  bool operator==(const Outer&) const = default;
};

// A text that does not parse returns its error before out is touched. The name given to the
// context stands for the top-level value only: messages say "into Outer" for the document itself
// but "into int", not "into Outer.int", for a member.
Result<void> Read(std::string_view text, Outer* out, bool strict = false) {
  Result<JsonValue> json = ParseJson(text);
  if (!json.ok()) return json.error();
  ReadOptions options{.strict = strict};
  return out->ReadJson(*json, ReadContext(options, "Outer"));
}

// Every member differs from its default here, so a test can tell a member that was kept from one
// that was cleared or never read.
Outer Filled() {
  Outer o;
  o.Header = {"K", "v1"};
  o.Text = "t";
  o.Int = 5;
  o.Small = 6;
  o.Flag = true;
  // Zero and false are held as present values: a reader that mistook them for absent would leave
  // nullopt, which compares unequal.
  o.OptInt = 0;
  o.OptBool = false;
  o.Map = {{"a", "1"}};
  o.List = std::vector<std::string>{"x"};
  o.Plain = {"p"};
  o.Nested = {"n", 1};
  o.OptNested = Inner{"o", 2};
  o.Records = std::vector<Inner>{{"r", 3}};
  o.PlainRecords = {{"q", 4}};
  return o;
}

TEST(JsonFieldsTest, ReadsEveryKindOfMember) {
  Outer o;
  ASSERT_TRUE(Read(R"({"kind":"K","apiVersion":"v1","text":"t","int":5,"small":6,"flag":true,
      "optInt":0,"optBool":false,"map":{"a":"1"},"list":["x"],"plain":["p"],
      "nested":{"s":"n","i":1},"optNested":{"s":"o","i":2},"records":[{"s":"r","i":3}],
      "plainRecords":[{"s":"q","i":4}]})",
                   &o)
                  .ok());
  EXPECT_EQ(Filled(), o);
}

TEST(JsonFieldsTest, NullClearsListsMapsAndOptionalsOnly) {
  // A fresh record would hide the difference between null keeping a value and null clearing it,
  // since both would end at the default.
  Outer o = Filled();
  ASSERT_TRUE(Read(R"({"kind":null,"apiVersion":null,"text":null,"int":null,"small":null,
      "flag":null,"optInt":null,"optBool":null,"map":null,"list":null,"plain":null,
      "nested":null,"optNested":null,"records":null,"plainRecords":null})",
                   &o)
                  .ok());
  // Members not reset below must survive their null: both header texts, Text, Int, Small, Flag and
  // Nested. A plain member has no absent state, so null means no change there, while lists and
  // maps become empty.
  Outer want = Filled();
  want.OptInt.reset();
  want.OptBool.reset();
  want.Map.clear();
  want.List.reset();
  want.Plain.clear();
  want.OptNested.reset();
  want.Records.reset();
  want.PlainRecords.clear();
  EXPECT_EQ(want, o);

  // A whole null document changes nothing.
  Outer untouched = Filled();
  ASSERT_TRUE(Read("null", &untouched).ok());
  EXPECT_EQ(Filled(), untouched);
}

TEST(JsonFieldsTest, EmptyArraysArePresentAndKeysKeepTheirPreviousValue) {
  Outer o = Filled();
  ASSERT_TRUE(Read(R"({"list":[],"records":[],"optNested":{}})", &o).ok());
  Outer want = Filled();
  // A present empty list is not the same as nullopt, which is what null leaves in the same member.
  want.List = std::vector<std::string>{};
  want.Records = std::vector<Inner>{};
  EXPECT_EQ(want, o);  // optNested read {} over the existing value: unchanged
}

TEST(JsonFieldsTest, RepeatedKeysReadOverTheEarlierValue) {
  Outer o;
  // Each key comes twice in one lenient read, so the second value meets whatever the first one
  // left behind; the outcome depends on the kind of member.
  ASSERT_TRUE(Read(R"({"text":"a","text":"b","nested":{"s":"x"},"nested":{"i":2},
      "list":["a"],"list":["b","c"],"records":[{"s":"x","i":1}],"records":[{"i":2}],
      "map":{"a":"1","b":"2"},"map":{"b":"3"},"optNested":{"s":"y"},"optNested":{"i":7}})",
                   &o)
                  .ok());
  EXPECT_EQ("b", o.Text);
  EXPECT_EQ((Inner{"x", 2}), o.Nested);  // an object is applied member by member
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), o.List);
  EXPECT_EQ((std::vector<Inner>{{"", 2}}), o.Records);  // an array replaces, elements fresh
  // Maps merge by key: the first object gives a=1 and b=2, the second replaces only b, and a
  // stays.
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}), o.Map);
  // The first object creates the optional record and the second is read into that same record, so
  // "y" survives next to 7.
  EXPECT_EQ((Inner{"y", 7}), o.OptNested);
}

TEST(JsonFieldsTest, LenientReadSkipsUnknownAndOtherCaseKeys) {
  Outer o;
  // Keys match by exact case, so "Text" and the inner "S" count as unknown, just like "status". An
  // unknown value is skipped whole, however deeply it nests.
  ASSERT_TRUE(
      Read(R"({"Text":"no","status":{"deep":[1,{"x":null}]},"nested":{"S":"no","extra":1}})", &o)
          .ok());
  EXPECT_EQ(Outer(), o);
}

TEST(JsonFieldsTest, TypeMismatchesNameValueAndPath) {
  // Integers are judged by spelling, so 10.0 and 1e1 are refused although their values are whole.
  // The range rows sit one past each limit: 2147483648 is 2^31, while the largest 32-bit value is
  // 2147483647. In ["a",null,2] the error falls on list[2], which shows that a null element is
  // accepted and still counts in the index.
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"([1])", "json: cannot read an array into Outer: expected an object"},
      {R"("x")", R"(json: cannot read "x" into Outer: expected an object)"},
      {R"({"kind":1})", "json: cannot read 1 into kind: expected a string"},
      {R"({"text":{}})", "json: cannot read an object into text: expected a string"},
      {R"({"int":"10"})", R"(json: cannot read "10" into int: expected an integer)"},
      {R"({"int":10.5})", "json: cannot read 10.5 into int: expected an integer"},
      {R"({"int":1e1})", "json: cannot read 1e1 into int: expected an integer"},
      {R"({"int":10.0})", "json: cannot read 10.0 into int: expected an integer"},
      {R"({"int":true})", "json: cannot read true into int: expected an integer"},
      {R"({"int":9223372036854775808})",
       "json: cannot read 9223372036854775808 into int: integer out of the 64-bit range"},
      {R"({"int":-9223372036854775809})",
       "json: cannot read -9223372036854775809 into int: integer out of the 64-bit range"},
      {R"({"small":2147483648})",
       "json: cannot read 2147483648 into small: integer out of the 32-bit range"},
      {R"({"small":-2147483649})",
       "json: cannot read -2147483649 into small: integer out of the 32-bit range"},
      {R"({"optInt":"1"})", R"(json: cannot read "1" into optInt: expected an integer)"},
      {R"({"flag":"true"})", R"(json: cannot read "true" into flag: expected true or false)"},
      {R"({"optBool":0})", "json: cannot read 0 into optBool: expected true or false"},
      {R"({"map":[]})", "json: cannot read an array into map: expected an object"},
      {R"({"map":{"a":1}})", "json: cannot read 1 into map.a: expected a string"},
      {R"({"list":"a"})", R"(json: cannot read "a" into list: expected an array)"},
      {R"({"list":["a",null,2]})", "json: cannot read 2 into list[2]: expected a string"},
      {R"({"plain":{}})", "json: cannot read an object into plain: expected an array"},
      {R"({"nested":[]})", "json: cannot read an array into nested: expected an object"},
      {R"({"nested":{"i":"1"}})", R"(json: cannot read "1" into nested.i: expected an integer)"},
      {R"({"optNested":false})", "json: cannot read false into optNested: expected an object"},
      {R"({"records":{}})", "json: cannot read an object into records: expected an array"},
      {R"({"records":[{},{"s":7}]})", "json: cannot read 7 into records[1].s: expected a string"},
      {R"({"plainRecords":[1]})", "json: cannot read 1 into plainRecords[0]: expected an object"},
      // Long values are shortened to their first 40 bytes.
      {R"({"int":"0123456789012345678901234567890123456789tail"})",
       R"(json: cannot read "0123456789012345678901234567890123456789..." into int: )"
       "expected an integer"},
      {R"({"text":123456789012345678901234567890123456789012345})",
       "json: cannot read 1234567890123456789012345678901234567890... into text: expected a "
       "string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Outer o;
    Result<void> r = Read(c.json, &o);
    // A failed ASSERT leaves the test at once, so error() below is reached only when there is an
    // error to ask for.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
  }
}

TEST(JsonFieldsTest, MembersBeforeAnErrorStayRead) {
  Outer o;
  // Members are read in the order of the text and reading stops at the first error: "text" comes
  // before the bad "int" and is stored, "flag" comes after it and is not.
  Result<void> r = Read(R"({"text":"kept","int":"bad","flag":true})", &o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ("kept", o.Text);
  EXPECT_FALSE(o.Flag);
}

TEST(JsonFieldsTest, StrictReadRejectsUnknownAndRepeatedKeys) {
  // Messages name the object that holds the key, not the key's own path: "x" is reported in
  // nested. "Text" after "text" is unknown rather than a duplicate because case counts, and a
  // repeat is found even with another key in between. Map keys are free, so in a map only repeats
  // are errors.
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"text":"a","Text":"b"})", R"(json: unknown field "Text" in Outer)"},
      {R"({"nested":{"s":"a","x":1}})", R"(json: unknown field "x" in nested)"},
      {R"({"records":[{"i":1},{"s":"","q":2}]})", R"(json: unknown field "q" in records[1])"},
      {R"({"text":"a","int":1,"text":"b"})", R"(json: duplicate field "text" in Outer)"},
      {R"({"nested":{"i":1,"i":2}})", R"(json: duplicate field "i" in nested)"},
      {R"({"map":{"k":"1","k":"2"}})", R"(json: duplicate field "k" in map)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Outer strict;
    Result<void> r = Read(c.json, &strict, /*strict=*/true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
    // The same text reads leniently.
    Outer lenient;
    // Shows that strictness alone causes the failure: the row is well-formed and its values have
    // the right types.
    EXPECT_TRUE(Read(c.json, &lenient).ok());
  }
  Outer ok;
  // "k" and "K" are two different map keys, so this is no repeat even in strict mode.
  EXPECT_TRUE(Read(R"({"text":"a","nested":{"s":"b"},"map":{"k":"1","K":"2"}})", &ok, true).ok());
}

TEST(JsonFieldsTest, WritesTypeMetaListsAndMaps) {
  struct Case {
    TypeMeta header;
    const char* want;
  } cases[] = {
      {{"", ""}, "{}"},
      {{"K", ""}, R"({"kind":"K"})"},
      {{"", "g/v"}, R"({"apiVersion":"g/v"})"},
      {{"K", "g/v"}, R"({"kind":"K","apiVersion":"g/v"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    JsonWriter w;
    // WriteTypeMeta adds members to an object that is already open, so the caller has to begin and
    // end it. With both texts empty it adds nothing, which leaves "{}".
    w.BeginObject();
    WriteTypeMeta(w, c.header);
    w.EndObject();
    EXPECT_EQ(c.want, w.text());
  }

  JsonWriter w;
  // One surrounding array lets a single writer take all four values, which are then checked as one
  // text.
  w.BeginArray();
  // An absent list writes null, while the present empty list on the next line writes [].
  WriteStringList(w, std::optional<std::vector<std::string>>());
  WriteStringList(w, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  WriteStringList(w, std::vector<std::string>{"a", "<b>"});
  // Byte order: upper case before lower case, and multi-byte UTF-8 after ASCII.
  WriteStringMap(w, {{"b", "2"}, {"\xc3\xa9", "3"}, {"B", "1"}, {"a", ""}});
  w.EndArray();
  EXPECT_EQ(
      "[null,[],[\"a\",\"\\u003cb\\u003e\"],{\"B\":\"1\",\"a\":\"\",\"b\":\"2\",\"\xc3\xa9\":\"3\"}"
      "]",
      w.text());
}

}  // namespace
}  // namespace pr::meta
