#include "base/yaml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace pr {
namespace {

// Compact JSON of the parsed document, or the error text.
std::string Parsed(const std::string& yaml) {
  auto v = ParseYaml(yaml);
  // A top-level JSON string is written in quotes, so no parsed document can look like an "error: "
  // text.
  return v.ok() ? WriteJsonCompact(*v) : "error: " + v.error().text();
}

// Numbers are compared as text, which shows what is normalised: "+007" loses sign and zeros, but
// 1.5e3 keeps its exponent. The hexadecimal case with 18 digits needs 72 bits, so it fails if
// integers pass through a 64-bit type.
TEST(ParseYamlTest, ResolvesScalars) {
  const struct {
    std::string yaml, json;
  } cases[] = {
      {"a: ~", R"({"a":null})"},
      {"a: null", R"({"a":null})"},
      {"a: NULL", R"({"a":null})"},
      {"a:", R"({"a":null})"},
      {"a: true", R"({"a":true})"},
      {"a: False", R"({"a":false})"},
      {"a: yes", R"({"a":"yes"})"},  // a YAML 1.1 boolean stays a word
      {"a: 42", R"({"a":42})"},
      {"a: +007", R"({"a":7})"},
      {"a: -12", R"({"a":-12})"},
      {"a: 0x1F", R"({"a":31})"},
      {"a: 0o17", R"({"a":15})"},
      {"a: 0xFFFFFFFFFFFFFFFFFF", R"({"a":4722366482869645213695})"},
      {"a: 1.5e3", R"({"a":1.5e3})"},
      {"a: .5", R"({"a":0.5})"},
      {"a: 1.", R"({"a":1.0})"},
      {"a: 1.2.3", R"({"a":"1.2.3"})"},
      {"a: \"42\"", R"({"a":"42"})"},
      {"a: 'true'", R"({"a":"true"})"},
      {"a: !!str 42", R"({"a":"42"})"},
      {"a: !!int 42", R"({"a":42})"},
      {"a: !custom 42", R"({"a":"42"})"},
      {"a: https://h:6443/p", R"({"a":"https://h:6443/p"})"},
      {"a: |\n  line1\n  line2\n", R"({"a":"line1\nline2\n"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(c.json, Parsed(c.yaml));
  }
}

// Mapping keys become JSON strings whatever their type, with ~ spelled out as "null". Input
// without a document gives null here, where ParseYamlStream gives an empty list.
TEST(ParseYamlTest, Structure) {
  const struct {
    std::string yaml, json;
  } cases[] = {
      {"", "null"},
      {"# only a comment\n", "null"},
      {"plain", R"("plain")"},
      {"b: 1\na: [x, {y: z}]\n", R"({"b":1,"a":["x",{"y":"z"}]})"},
      {"a: 1\na: 2\n", R"({"a":1,"a":2})"},  // repeated keys kept in order
      {"1: x\ntrue: y\n~: z\n", R"({"1":"x","true":"y","null":"z"})"},
      {"- &a {k: v}\n- *a\n", R"([{"k":"v"},{"k":"v"}])"},
      {"{\n\t\"a\": [1, \"two\", null],\n\t\"b\": {}\n}\n", R"({"a":[1,"two",null],"b":{}})"},
      {"first: 1\n---\nsecond: 2\n", R"({"first":1})"},  // only the first document
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(c.json, Parsed(c.yaml));
  }
}

TEST(ParseYamlTest, Errors) {
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // The case with a zero byte passes its length, 12, because a string built from the bare literal
  // would end at that byte.
  const struct {
    std::string yaml, error;
  } cases[] = {
      // Syntax errors carry libyaml's words.
      {"a: b: c", "yaml: line 1: mapping values are not allowed in this context"},
      {"a: 1\n- b\n", "yaml: line 2: did not find expected key"},
      {"a: [1,\n", "yaml: line 2: did not find expected node content"},
      {"a: b\nc: \xff\n", "yaml: line 2: invalid leading UTF-8 octet"},
      {"a: \xc3", "yaml: line 1: incomplete UTF-8 octet sequence"},
      {"a: \xed\xa0\x80", "yaml: line 1: invalid Unicode character"},
      {std::string("a: 1\nb: x\0y\n", 12), "yaml: line 2: control characters are not allowed"},
      {"a: \"x\x1by\"", "yaml: line 1: control characters are not allowed"},
      {"a: *nowhere", "yaml: line 1: the referenced anchor is not defined"},
      {"x: 1\n? [k]\n: v\n", "yaml: line 2: mapping key must be a scalar"},
      {"a: &x [1, *x]", "yaml: line 1: alias refers to a node that contains it"},
      {"a: !!int abc", "yaml: line 1: cannot decode \"abc\" as !!int"},
      {"a:\n  b: .inf", "yaml: line 2: \".inf\" has no JSON form"},
      {deep, "yaml: line 1: document nests collections deeper than 500 levels"},
  };
  for (const auto& c : cases) {
    // Shortened because the nesting case alone is 1200 characters long.
    SCOPED_TRACE(c.yaml.substr(0, 40));
    EXPECT_EQ("error: " + c.error, Parsed(c.yaml));
  }
}

TEST(ParseYamlTest, AliasesCannotMultiplyWithoutLimit) {
  // Each level doubles the values; 25 levels stand for tens of millions of them.
  std::string yaml = "a0: &a0 [x, x]\n";
  for (int i = 1; i <= 25; ++i) {
    yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) +
            ", *a" + std::to_string(i - 1) + "]\n";
  }
  auto v = ParseYaml(yaml);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ("yaml: line 18: document contains excessive aliasing", v.error().text());
}

TEST(ParseYamlTest, AliasesCannotNestBeyondTheLimit) {
  // Each anchor holds the one before it 99 levels down, so the parser's own nesting stays
  // near 100 while the expanded value grows by 99 per line: a4 placed on line 6 would make 595.
  std::string yaml;
  std::string open(99, '['), close(99, ']');
  yaml += "a0: &a0 " + open + "x" + close + "\n";
  for (int i = 1; i <= 6; ++i) {
    yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " " + open + "*a" +
            std::to_string(i - 1) + close + "\n";
  }
  auto v = ParseYaml(yaml);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ("yaml: line 6: document nests collections deeper than 500 levels", v.error().text());
}

// Input with only comments holds no document, whereas two "---" markers in a row enclose an empty
// one that reads as null. The "..." line ends a document without starting another.
TEST(ParseYamlStreamTest, ReadsEveryDocument) {
  const struct {
    std::string yaml;
    std::vector<std::string> json;
  } cases[] = {
      {"", {}},
      {"# only a comment\n", {}},
      {"a: 1\n", {R"({"a":1})"}},
      {"a: 1\n---\nb: [2]\n", {R"({"a":1})", R"({"b":[2]})"}},
      {"---\na: 1\n...\n---\n- x\n", {R"({"a":1})", R"(["x"])"}},
      {"a: 1\n---\n---\nb: 2\n", {R"({"a":1})", "null", R"({"b":2})"}},
      // Anchors belong to their document: the second one defines its own &x.
      {"a: &x one\n---\nb: &x two\nc: *x\n", {R"({"a":"one"})", R"({"b":"two","c":"two"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto documents = ParseYamlStream(c.yaml);
    ASSERT_TRUE(documents.ok()) << documents.error().text();
    std::vector<std::string> json;
    for (const JsonValue& d : *documents) json.push_back(WriteJsonCompact(d));
    EXPECT_EQ(c.json, json);
  }
}

// One bad document fails the whole call, even after a good first one. Lines count from the start
// of the stream, and an anchor of the first document is unknown in the second.
TEST(ParseYamlStreamTest, AnErrorInAnyDocumentFailsTheStream) {
  const struct {
    std::string yaml, error;
  } cases[] = {
      {"a: 1\n---\nb: c: d\n", "yaml: line 3: mapping values are not allowed in this context"},
      {"a: &x 1\n---\nb: *x\n", "yaml: line 3: the referenced anchor is not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto documents = ParseYamlStream(c.yaml);
    ASSERT_FALSE(documents.ok());
    EXPECT_EQ(c.error, documents.error().text());
  }
}

TEST(WriteYamlTest, BlockStyle) {
  // The j delimiter is needed because the match text holds a parenthesis followed by a quote,
  // which would end a plain raw string early.
  auto doc =
      ParseJson(R"({"apiVersion":"traefik.io/v1alpha1","kind":"IngressRoute",)"
                R"("metadata":{"name":"maple-notes","labels":{}},)"
                R"j("spec":{"routes":[{"match":"Host(`a`)","services":[{"name":"s","port":80}]}],)j"
                R"("tags":["a",["b","c"]],"none":null,"yes":true,"empty":[]}})");
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  // The first member of a sequence item shares the line of its dash, and later members align with
  // it. The key yes is quoted because YAML 1.1 readers take it for a boolean.
  EXPECT_EQ(
      "apiVersion: traefik.io/v1alpha1\n"
      "kind: IngressRoute\n"
      "metadata:\n"
      "  name: maple-notes\n"
      "  labels: {}\n"
      "spec:\n"
      "  routes:\n"
      "  - match: Host(`a`)\n"
      "    services:\n"
      "    - name: s\n"
      "      port: 80\n"
      "  tags:\n"
      "  - a\n"
      "  - - b\n"
      "    - c\n"
      "  none: null\n"
      "  \"yes\": true\n"
      "  empty: []\n",
      WriteYaml(*doc));
  EXPECT_EQ("null\n", WriteYaml(JsonValue::Null()));
  EXPECT_EQ("[]\n", WriteYaml(JsonValue::Array()));
}

// Some quotes go beyond what ParseYaml needs: "No" is a boolean to YAML 1.1 readers, and "-dash"
// does not begin with a character the writer accepts for plain text. The invalid byte 0xFF is
// replaced by U+FFFD, so that string does not survive a round trip.
TEST(WriteYamlTest, QuotesStringsThatWouldReadAsSomethingElse) {
  const struct {
    std::string text, written;
  } cases[] = {
      {"plain words", "plain words"},
      {"/apis", "/apis"},
      {"", R"("")"},
      {"true", R"("true")"},
      {"No", R"("No")"},
      {"null", R"("null")"},
      {"42", R"("42")"},
      {"1.5", R"("1.5")"},
      {"-dash", R"("-dash")"},
      {"a: b", R"("a: b")"},
      {"a #b", R"("a #b")"},
      {"ends:", R"("ends:")"},
      {" lead", R"(" lead")"},
      {"tab\there", R"("tab\there")"},
      {"line\nbreak \"q\" \\", R"("line\nbreak \"q\" \\")"},
      {"esc\x1b", R"("esc\x1B")"},
      {"bad\xff", "\"bad\xEF\xBF\xBD\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.written + "\n", WriteYaml(JsonValue::String(c.text)));
  }
}

// The values are ones that break easily: strings that look like other types, the line separator
// U+2028, an empty key, empty collections inside a sequence, and a repeated key.
TEST(WriteYamlTest, RoundTrips) {
  auto doc = ParseJson(
      R"({"s":["true","","a: b","-1","x\ty","\u2028","caf\u00e9",".inf"],"n":[0,-1.5e-3,12],)"
      R"("o":{"":{"k":[[],{}]},"k2":[{"a":null}]},"dup":1,"dup":2})");
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  auto back = ParseYaml(WriteYaml(*doc));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*doc, *back);
}

}  // namespace
}  // namespace pr
