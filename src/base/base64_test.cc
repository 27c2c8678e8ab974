#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pr {
namespace {

TEST(Base64EncodeTest, Rfc4648Vectors) {
  std::pair<const char*, const char*> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"jane:s3cr:et", "amFuZTpzM2NyOmV0"}};
  for (auto [in, want] : cases) EXPECT_EQ(Base64Encode(in), want) << in;
  EXPECT_EQ(Base64Encode("\xff\xfe"), "//4=");
}

TEST(Base64DecodeTest, DecodesWholePaddedGroups) {
  static const struct {
    std::string in, want;
  } kCases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\r\nYg==\n", "foob"},  // line breaks anywhere
      {"Zh==", "f"},               // leftover bits of a padded group are ignored
      {"//4=", "\xff\xfe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    Result<std::string> got = Base64Decode(c.in);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(Base64DecodeTest, NamesTheOffendingOffset) {
  static const struct {
    std::string in;
    size_t offset;
  } kCases[] = {
      {"Zm9", 3},           // incomplete group: the length of the text
      {"Zm9v\nZg=", 8},     // ... counted with the line break
      {"Zm*v", 2},          // not in the alphabet
      {"Zm9v\r\nZ*==", 7},  // offsets count the skipped line breaks
      {"Zg==Zm8=", 2},      // padding before the last group
      {"Z===", 1},          // at most two padding characters
      {"Zm=v", 2},          // padding in the middle of a group
      {"Zm9-", 3},          // the URL-safe alphabet is not the standard one
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    Result<std::string> got = Base64Decode(c.in);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ("illegal base64 data at input byte " + std::to_string(c.offset), got.error().text());
  }
}

}  // namespace
}  // namespace pr
