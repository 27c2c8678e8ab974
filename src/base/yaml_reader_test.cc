#include "base/yaml_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/address_space_test_util.h"

namespace pr {
namespace {

// The events of the first document in a compact notation: "{" "}" "[" "]" for collections,
// scalars as type letter and text (n null, b bool, # number, i non-finite, s string; "p" after
// the letter when written plain), "|" after each event at depth 0, or "error: TEXT".
std::string Events(const std::string& yaml) {
  YamlReader reader(yaml);
  auto found = reader.NextDocument();
  if (!found.ok()) return "error: " + found.error().text();
  if (!*found) return "(none)";
  std::string out;
  do {
    auto e = reader.Next();
    if (!e.ok()) return out + "error: " + e.error().text();
    switch (*e) {
      case YamlEvent::kMappingStart:
        out += "{";
        break;
      case YamlEvent::kMappingEnd:
        out += "}";
        break;
      case YamlEvent::kSequenceStart:
        out += "[";
        break;
      case YamlEvent::kSequenceEnd:
        out += "]";
        break;
      case YamlEvent::kScalar: {
        const YamlScalar& s = reader.scalar();
        out += "nb#is"[static_cast<int>(s.type)];
        if (s.plain) out += 'p';
        out += "(" + std::string(s.type == YamlScalarType::kNumber ? s.number : s.text) + ")";
        break;
      }
    }
  } while (reader.depth() > 0);
  return out;
}

TEST(YamlReaderTest, Events) {
  const struct {
    std::string yaml, events;
  } cases[] = {
      {"", "(none)"},
      {"a: 1\nb: [x, 'y', !!str z, \"\"]\n", "{sp(a)#p(1)sp(b)[sp(x)s(y)s(z)s()]}"},
      {"~", "np(~)"},
      {"a: yes\nb: \"no\"\nc: True", "{sp(a)sp(yes)sp(b)s(no)sp(c)bp(True)}"},
      {"a: !!int 0x10\nb: !!bool true", "{sp(a)#(16)sp(b)b(true)}"},
      {"a: .inf", "{sp(a)ip(.inf)}"},
      // Aliases replay their node, nested anchors included; the replay keeps plain and type.
      {"- &a {k: &b [1, v]}\n- *a\n- *b\n", "[{sp(k)[#p(1)sp(v)]}{sp(k)[#p(1)sp(v)]}[#p(1)sp(v)]]"},
      {"&k key: *k", "{sp(key)sp(key)}"},
      {"- &a [x]\n- {*a : v}\n", "[[sp(x)]{error: yaml: line 2: mapping key must be a scalar"},
      {"{\"a\": [1, \"b\\u00e9\"], \"c\": null}", "{s(a)[#p(1)s(b\xC3\xA9)]s(c)np(null)}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(c.events, Events(c.yaml));
  }
}

TEST(YamlReaderTest, SkipsNodesAndDocuments) {
  YamlReader reader("a: {b: [1, {c: d}], e: f}\ng: h\n---\nsecond\n---\n- third\n");
  ASSERT_TRUE(*reader.NextDocument());
  ASSERT_EQ(YamlEvent::kMappingStart, *reader.Next());
  ASSERT_EQ(YamlEvent::kScalar, *reader.Next());  // a
  ASSERT_EQ(YamlEvent::kMappingStart, *reader.Next());
  EXPECT_EQ(2, reader.depth());
  ASSERT_TRUE(reader.SkipTo(1).ok());
  ASSERT_EQ(YamlEvent::kScalar, *reader.Next());
  EXPECT_EQ("g", reader.scalar().text);
  EXPECT_EQ(2, reader.line());

  // The rest of the document is passed over; the second one is skipped unread.
  ASSERT_TRUE(*reader.NextDocument());
  ASSERT_TRUE(*reader.NextDocument());
  ASSERT_EQ(YamlEvent::kSequenceStart, *reader.Next());
  ASSERT_EQ(YamlEvent::kScalar, *reader.Next());
  EXPECT_EQ("third", reader.scalar().text);
  ASSERT_EQ(YamlEvent::kSequenceEnd, *reader.Next());
  auto past = reader.Next();
  ASSERT_FALSE(past.ok());
  EXPECT_EQ("yaml: line 7: no node left in the document", past.error().text());
}

TEST(YamlReaderTest, AliasesCannotCopyTextWithoutLimit) {
  // Few values, but each alias stands for a megabyte: 64 of them are all there may be.
  std::string yaml = "a: &a " + std::string(1 << 20, 'x') + "\nb: [*a";
  for (int i = 1; i < 64; ++i) yaml += ", *a";
  for (const auto& [rest, error] :
       {std::pair<std::string, std::string>{"]\n", ""},
        {", *a]\n", "yaml: line 2: document contains excessive aliasing"}}) {
    SCOPED_TRACE(error);
    std::string text = yaml + rest;
    YamlReader reader(text);
    ASSERT_TRUE(*reader.NextDocument());
    ASSERT_TRUE(reader.Next().ok());
    auto skipped = reader.SkipTo(0);
    EXPECT_EQ(error, skipped.ok() ? "" : skipped.error().text());
  }
}

TEST(YamlReaderTest, AnErrorStays) {
  YamlReader reader("a: [1, 2\n");
  ASSERT_TRUE(*reader.NextDocument());
  Result<YamlEvent> e = YamlEvent::kScalar;
  while (e.ok()) e = reader.Next();
  EXPECT_EQ("yaml: line 2: did not find expected ',' or ']'", e.error().text());
  EXPECT_EQ(e.error().text(), reader.Next().error().text());
  EXPECT_EQ(e.error().text(), reader.NextDocument().error().text());
}

// The place of the value of the last key "v" (read through to the end of the document).
std::optional<size_t> ValueOffset(const std::string& yaml) {
  YamlReader reader(yaml);
  EXPECT_TRUE(*reader.NextDocument());
  std::optional<size_t> offset;
  bool value_next = false;
  do {
    auto e = reader.Next();
    EXPECT_TRUE(e.ok()) << e.error().text();
    if (!e.ok()) return std::nullopt;
    if (*e != YamlEvent::kScalar) continue;
    if (value_next) offset = reader.ScalarOffset();
    value_next = !value_next && reader.scalar().text == "v";
  } while (reader.depth() > 0);
  return offset;
}

TEST(YamlReaderTest, ScalarOffset) {
  constexpr std::optional<size_t> kNone;
  const struct {
    std::string yaml;
    std::optional<size_t> offset;
  } cases[] = {
      {"v: QUJD\n", 3},
      {"a: x\nv: 'QUJD'\n", 9},
      {"{a: x, v: \"QUJD\"}", 11},
      {"list: [{v: QUJD}]", 11},
      {"v: ''", 4},
      {"\xEF\xBB\xBFv: QUJD", 6},  // after a byte order mark
      // Written otherwise than its text reads: escaped, folded, a block, an alias, a tag.
      {"v: 'it''s'", kNone},
      {"v: \"Q\\x55JD\"", kNone},
      {"v: QU\n  JD\n", kNone},
      {"v: |\n  QUJD\n", kNone},
      {"a: &x QUJD\nv: *x\n", kNone},
      {"v: !!binary QUJD", kNone},
      // libyaml counts characters, not bytes: after a non-ASCII one the place does not fit.
      {"# \u00e9\nv: QUJD", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(c.offset, ValueOffset(c.yaml));
  }
}

TEST(YamlReaderDeathTest, ParserOutOfMemoryIsTheNormalAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reports failed allocations itself";
  // libyaml gathers a scalar in a buffer it doubles: one of 64 MiB does not fit.
  const std::string text = "v: " + std::string(64 << 20, 'x');
  EXPECT_EXIT(
      {
        LimitAddressSpaceToCurrentPlus(16 << 20);
        YamlReader reader(text);
        (void)reader.NextDocument();
        (void)reader.Next();
        (void)reader.SkipTo(0);
      },
      testing::ExitedWithCode(2), "^panic: out of memory\n$");
}

}  // namespace
}  // namespace pr
