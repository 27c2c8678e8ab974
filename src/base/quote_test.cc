#include "base/quote.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

TEST(QuoteTest, EscapesLikeTheUsageText) {
  static const struct {
    std::string_view in;
    const char* want;
  } kCases[] = {
      {"", R"("")"},
      {"/home/u/.kube/config", R"("/home/u/.kube/config")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
      {"caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\""},
      // Non-printable beyond ASCII: no-break space, soft hyphen (Cf), a private-use
      // character, an unassigned plane-1 code point.
      {"\u00a0\u00ad\ue000\U0001FFFF", R"("\u00a0\u00ad\ue000\U0001ffff")"},
      {"\u2028", R"("\u2028")"},
      {"\u0085", R"("\u0085")"},
      // Invalid UTF-8 byte by byte: a stray continuation, a truncated tail, an overlong form,
      // an encoded surrogate, a lead byte beyond U+10FFFF.
      {"a\x80z", R"("a\x80z")"},
      {"\xe6\x97", R"("\xe6\x97")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
      // The replacement character written out properly is printable.
      {"\ufffd", "\"\ufffd\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(QuoteTest, FormatList) {
  EXPECT_EQ(FormatList({}), "[]");
  EXPECT_EQ(FormatList({"a"}), "[a]");
  EXPECT_EQ(FormatList({"a", "", "b c"}), "[a  b c]");
}

TEST(QuoteTest, FormatCodePoint) {
  EXPECT_EQ(FormatCodePoint(0x1B), "U+001B");
  EXPECT_EQ(FormatCodePoint(0xFFFD), "U+FFFD");
  EXPECT_EQ(FormatCodePoint(0x1F600), "U+1F600");
  EXPECT_EQ(FormatCodePoint(0x10FFFF), "U+10FFFF");
}

}  // namespace
}  // namespace pr
