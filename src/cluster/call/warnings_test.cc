/*
 * Checks parsing of single values in a table, then of several values together, and last which
 * warnings reach the log. A parsing case compares the whole list of records, so it fixes both what
 * is accepted and where reading stops. The log test captures lines in memory.
 */
#include "cluster/call/warnings.h"

#include <gtest/gtest.h>

#include "base/log_capture_test_util.h"

namespace pr::cluster {
namespace {

// The table moves from accepted forms to malformed ones. A comma inside quotes does not split a
// value, a trailing comma is allowed, and in the last group a fault after the text, such as a
// stray b, drops the warning although its text was read.
TEST(WarningsTest, ParsesAValueUpToTheFirstMalformedWarning) {
  struct Case {
    const char* value;
    std::vector<Warning> want;
  } cases[] = {
      {R"(299 - "field spec.x is deprecated")", {{299, "-", "field spec.x is deprecated"}}},
      {R"(  299 - "a"  )", {{299, "-", "a"}}},
      {R"(199 agent:80 "a, b", 299 - "c")", {{199, "agent:80", "a, b"}, {299, "-", "c"}}},
      {R"(299 - "say \"hi\" \\ \x")", {{299, "-", R"(say "hi" \ x)"}}},
      {R"(299 - "a" "Sat, 25 Aug 2012 23:34:45 GMT" , 299 - "b")",
       {{299, "-", "a"}, {299, "-", "b"}}},
      {R"(299 - "a",)", {{299, "-", "a"}}},
      {R"(299 - "=?utf-8?Q?caf=C3=A9?=")", {{299, "-", "caf\xc3\xa9"}}},
      {R"(299 - "=?utf-8?B?w6k=?=")", {{299, "-", "\xc3\xa9"}}},
      {R"(299 - "=?utf-8?Q?broken=4?=")", {{299, "-", "=?utf-8?Q?broken=4?="}}},  // kept as is
      {R"(299 - "")", {{299, "-", ""}}},
      {"299 \xc3\xa9 \"a\"", {{299, "\xc3\xa9", "a"}}},
      // Malformed warnings end the value; those before them count.
      {R"(299 - "a", 2990 - "b", 299 - "c")", {{299, "-", "a"}}},
      {R"(29 - "a")", {}},
      {R"(2x9 - "a")", {}},
      {R"(299  "a")", {}},
      {R"(299 - a)", {}},
      {R"(299 - "a)", {}},
      {R"(299 -)", {}},
      {R"(299 - "a" "date)", {}},
      {R"(299 - "a" b)", {}},
      {R"(299 - "a" "d" b, 299 - "c")", {}},
      {"299 a\x01 \"a\"", {}},
      {"299 \xff \"a\"", {}},
      {"299 - \"tab\there\"", {}},
      {"299 - \"\xc3\x28\"", {}},
      {R"(299 - "=?utf-8?Q?ctl=01?=")", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.want, ParseWarningValue(c.value));
  }
}

TEST(WarningsTest, EveryHeaderValueIsReadOnItsOwn) {
  // The word bad ends the first value only, so c from the second is still read.
  EXPECT_EQ((std::vector<Warning>{{299, "-", "a"}, {299, "-", "c"}}),
            ParseWarnings({R"(299 - "a", bad)", R"(299 - "c")"}));
}

TEST(WarningsTest, ReportsOnlyCode299WithText) {
  LogCapture log;
  ReportWarnings({{299, "-", "field spec.x is deprecated"},
                  {199, "-", "misc"},
                  {299, "-", ""},
                  {299, "-", "say \"hi\""}});
  const std::vector<std::string>& lines = log.lines;
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ('I', lines[0][0]);
  EXPECT_TRUE(lines[0].ends_with("] \"Warning: field spec.x is deprecated\"\n")) << lines[0];
  // The message is logged in quotes, so the quotes within the warning's text arrive escaped.
  EXPECT_TRUE(lines[1].ends_with("] \"Warning: say \\\"hi\\\"\"\n")) << lines[1];
}

}  // namespace
}  // namespace pr::cluster
