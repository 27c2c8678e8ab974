#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace pr {
namespace {

TEST(UnicodeTest, DecodesStrictUtf8) {
  static const struct {
    std::string_view text;
    char32_t code_point;
    size_t width;  // 0: invalid
  } kCases[] = {
      {"a", U'a', 1},
      {std::string_view("\0", 1), 0, 1},
      {"\u00e9x", 0xE9, 2},
      {"\u65e5", 0x65E5, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\U0010FFFF", 0x10FFFF, 4},
      {"\x80", 0, 0},              // stray continuation byte
      {"\xc0\xaf", 0, 0},          // overlong "/"
      {"\xe0\x80\xaf", 0, 0},      // overlong in three bytes
      {"\xed\xa0\x80", 0, 0},      // encoded surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},  // lead byte beyond U+10FFFF
      {"\xe6\x97", 0, 0},          // truncated tail
      {"\xe6\x97x", 0, 0},         // a tail that is not continuation bytes
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Utf8Char got = DecodeUtf8At(c.text, 0);
    EXPECT_EQ(c.width, got.width);
    if (c.width != 0) {
      EXPECT_EQ(c.code_point, got.code_point);
    }
  }
  EXPECT_EQ(0x65E5u, DecodeUtf8At("ab\u65e5", 2).code_point);  // at an offset
  EXPECT_EQ(0u, DecodeUtf8At("\u65e5", 1).width);              // inside a sequence
}

TEST(UnicodeTest, ClassesByGeneralCategory) {
  static const struct {
    char32_t c;
    bool graphic, separator, printable;
  } kCases[] = {
      {U'~', true, false, true},        // Sm
      {0x0301, true, false, true},      // combining acute accent (Mn)
      {0x20AC, true, false, true},      // euro sign (Sc)
      {0x00BD, true, false, true},      // one half (No)
      {U' ', false, true, true},        // Zs, printable as the ASCII blank
      {0x3000, false, true, false},     // ideographic space (Zs)
      {0x2028, false, true, false},     // line separator (Zl)
      {0x2029, false, true, false},     // paragraph separator (Zp)
      {U'\t', false, false, false},     // Cc
      {0x200B, false, false, false},    // zero width space (Cf)
      {0xE000, false, false, false},    // private use (Co)
      {0x1FFFF, false, false, false},   // unassigned (Cn)
      {0x110000, false, false, false},  // not a code point
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(c.graphic, IsGraphic(c.c));
    EXPECT_EQ(c.separator, IsSeparator(c.c));
    EXPECT_EQ(c.printable, IsPrintable(c.c));
  }
}

TEST(UnicodeTest, ClassesAsciiAsTheCLocaleDoes) {
  // ASCII is answered without utf8proc's tables; the C locale's classes are the reference.
  for (int c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(IsGraphic(c), std::isgraph(c) != 0);
    EXPECT_EQ(IsSeparator(c), c == ' ');
    EXPECT_EQ(IsPrintable(c), std::isprint(c) != 0);
  }
}

TEST(UnicodeTest, ValidUtf8WithoutControls) {
  static const struct {
    std::string_view text;
    bool want;
  } kCases[] = {
      {"", true},
      {"caf\u00e9 \U0001F600 \u00a0", true},
      {"tab\there", false},
      {"del\x7f", false},
      {"c1 \u0085", false},
      {"bad \xff", false},
      {"cut \xe6\x97", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(c.want, IsValidUtf8WithoutControls(c.text));
  }
}

}  // namespace
}  // namespace pr
