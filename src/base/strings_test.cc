/*
 * Checks the text helpers against literal inputs, with most weight on the edges: text that is
 * trimmed away entirely, malformed UTF-8, and integers just inside and just outside their limits.
 * The two byte classifiers are run over all 256 byte values and the accepted set is compared as
 * one string, so a byte wrongly let in or left out shows up in the difference. Tables with
 * SCOPED_TRACE name the failing input.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pr {
namespace {

TEST(StringsTest, LowerAsciiAndTrim) {
  EXPECT_EQ("https://a-z.example/\xc3\x84", LowerAscii("HTTPS://A-Z.Example/\xc3\x84"));
  EXPECT_EQ("a \t b", Trim(" \t a \t b\t ", kBlanks));
  // The newline and carriage return are outside the set, so they stop the trimming and stay, as
  // would any blank behind them.
  EXPECT_EQ("\na\r", Trim(" \na\r ", kBlanks));  // only blanks and tabs
  EXPECT_EQ("", Trim(" \t", kBlanks));
  EXPECT_EQ("tok en", Trim("\v\f tok en \r\n", kAsciiSpace));
  EXPECT_EQ("", Trim(" \n ", kAsciiSpace));
  EXPECT_EQ("a \r\n", TrimLeft(" \ta \r\n", kBlanks));
  EXPECT_EQ(" \ta", TrimRight(" \ta \r\n", " \t\r\n"));
}

TEST(StringsTest, TrimsUnicodeSpace) {
  static const struct {
    std::string_view in, want;
  } kCases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"\u00a0\u3000 a b\u2029\u0085", "a b"},
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero width space is not white space
      {"\xa0 a \xa0", "\xa0 a \xa0"},      // a lone byte is never trimmed, though U+00A0 is
      {" \xe3\x80", "\xe3\x80"},           // a truncated U+3000 stays
  };
  for (const auto& c : kCases) {
    // PrintToString quotes and escapes the input, so white space and invalid bytes stay visible in
    // a failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(c.want, TrimUnicodeSpace(c.in));
  }
}

TEST(StringsTest, ParseInteger) {
  EXPECT_EQ(42, *ParseInteger("42"));
  EXPECT_EQ(7, *ParseInteger("+7"));
  EXPECT_EQ(-3, *ParseInteger("-3"));
  // The magnitude here is 2^63, one more than a positive int64_t can hold, so this covers the
  // extra step allowed for negative numbers.
  EXPECT_EQ(INT64_MIN, *ParseInteger("-9223372036854775808"));
  EXPECT_EQ(INT64_MAX, *ParseInteger("+9223372036854775807"));
  // The limits are inclusive: INT32_MIN itself passes, while the table below has the value one
  // lower failing.
  EXPECT_EQ(-2147483648, *ParseInteger("-2147483648", INT32_MIN, INT32_MAX));
  struct Case {
    const char* text;
    int64_t min, max;
    const char* want;
  } failures[] = {
      {"x", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"1.5", INT64_MIN, INT64_MAX, "invalid syntax"},
      {" 1", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"1s", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"+", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"+-1", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"", INT64_MIN, INT64_MAX, "invalid syntax"},
      {"2147483648", INT32_MIN, INT32_MAX, "value out of range"},
      {"-2147483649", INT32_MIN, INT32_MAX, "value out of range"},
      {"9223372036854775808", INT64_MIN, INT64_MAX, "value out of range"},
      {"-9223372036854775809", INT64_MIN, INT64_MAX, "value out of range"},
      {"99999999999999999999", INT32_MIN, INT32_MAX, "value out of range"},
      {"184467440737095516160", INT64_MIN, INT64_MAX, "value out of range"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.text);
    Result<int64_t> parsed = ParseInteger(c.text, c.min, c.max);
    // Must be an ASSERT: the next line reads the error, which exists only when parsing failed.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(c.want, parsed.error().text());
  }
}

TEST(StringsTest, EqualsIgnoringAsciiCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Type", "content-TYPE"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("kind", "kinds"));
  // These are the UTF-8 forms of a capital and a small A with diaeresis; their last bytes differ
  // by 0x20, just as ASCII cases do, yet must not fold.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xc3\x84", "\xc3\xa4"));  // only ASCII letters fold
  // The explicit length 3 keeps the bytes after the NUL, so the comparison has to look past it to
  // find b and c different.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(StringsTest, HttpTokenChars) {
  std::string tokens;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int c = 0; c < 256; ++c) {
    if (IsHttpTokenChar(static_cast<unsigned char>(c))) tokens.push_back(static_cast<char>(c));
  }
  EXPECT_EQ("!#$%&'*+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz|~",
            tokens);
}

TEST(StringsTest, HexDigitValue) {
  std::string digits;
  for (int c = 0; c < 256; ++c) {
    int v = HexDigitValue(static_cast<char>(c));
    if (v >= 0) digits += std::string(1, static_cast<char>(c)) + "=" + std::to_string(v) + " ";
  }
  EXPECT_EQ(
      "0=0 1=1 2=2 3=3 4=4 5=5 6=6 7=7 8=8 9=9 A=10 B=11 C=12 D=13 E=14 F=15 "
      "a=10 b=11 c=12 d=13 e=14 f=15 ",
      digits);
}

TEST(StringsTest, AppendHex) {
  // Starting from "x" shows that the function appends instead of replacing. The calls add "1b",
  // "0ABC", "0001f600" and "34" in turn.
  std::string out = "x";
  AppendHex(out, 0x1b, 2, HexCase::kLower);
  AppendHex(out, 0xabc, 4, HexCase::kUpper);
  AppendHex(out, 0x1f600, 8, HexCase::kLower);
  AppendHex(out, 0x1234, 2, HexCase::kUpper);  // only the low digits
  EXPECT_EQ("x1b0ABC0001f60034", out);
}

}  // namespace
}  // namespace pr
