#include "base/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace pr {
namespace {

TEST(StringsTest, LowerAsciiAndTrimBlanks) {
  EXPECT_EQ("https://a-z.example/\xc3\x84", LowerAscii("HTTPS://A-Z.Example/\xc3\x84"));
  EXPECT_EQ("a \t b", TrimBlanks(" \t a \t b\t "));
  EXPECT_EQ("\na\r", TrimBlanks(" \na\r "));  // only blanks and tabs
  EXPECT_EQ("", TrimBlanks(" \t"));
}

TEST(StringsTest, EqualsIgnoringAsciiCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Type", "content-TYPE"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("kind", "kinds"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xc3\x84", "\xc3\xa4"));  // only ASCII letters fold
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(StringsTest, HttpTokenChars) {
  std::string tokens;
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
  std::string out = "x";
  AppendHex(out, 0x1b, 2, HexCase::kLower);
  AppendHex(out, 0xabc, 4, HexCase::kUpper);
  AppendHex(out, 0x1f600, 8, HexCase::kLower);
  AppendHex(out, 0x1234, 2, HexCase::kUpper);  // only the low digits
  EXPECT_EQ("x1b0ABC0001f60034", out);
}

}  // namespace
}  // namespace pr
