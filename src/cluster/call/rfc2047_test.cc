/*
 * Checks DecodeEncodedWord with two tables, one of words that decode and one of inputs that must
 * fail with an exact error text. The private helpers for Base64, hex digits and UTF-8 output are
 * reached only through it.
 */
#include "cluster/call/rfc2047.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

TEST(Rfc2047Test, DecodesEncodedWords) {
  struct Case {
    const char* word;
    const char* want;
  } cases[] = {
      {"=?utf-8?B?ZmllbGQgaXMgZGVwcmVjYXRlZA==?=", "field is deprecated"},
      {"=?UTF-8?b?w6k=?=", "\xc3\xa9"},
      {"=?utf-8?B?w6kK\r\nYQ==?=", "\xc3\xa9\na"},
      {"=?utf-8?Q?caf=C3=A9_au_lait?=", "caf\xc3\xa9 au lait"},
      {"=?utf-8?q?lower=c3=a9?=", "lower\xc3\xa9"},
      {"=?ISO-8859-1?Q?caf=E9?=", "caf\xc3\xa9"},
      {"=?iso-8859-1?B?/w==?=", "\xc3\xbf"},
      {"=?us-ascii?Q?a=80b?=",
       "a\xef\xbf\xbd"
       "b"},
      {"=?utf-8?Q?"
       "?=",
       ""},
      {"=?utf-8?B?"
       "?=",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Result<std::string> got = DecodeEncodedWord(c.word);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(Rfc2047Test, RefusesWhatIsNotOneEncodedWord) {
  struct Case {
    const char* word;
    // Full error text, which also shows which check refused the word: "abc" fails on its length,
    // while "ab=c" has four characters and gets as far as the Base64 decoder.
    const char* want;
  } cases[] = {
      {"plain text", "mime: invalid RFC 2047 encoded-word"},
      {"=?"
       "?Q?"
       "?=",
       "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?Q?a?b?=", "mime: invalid RFC 2047 encoded-word"},
      {"x=?utf-8?Q?a?=", "mime: invalid RFC 2047 encoded-word"},
      {"=??Q?abc?=", "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?QQ?abc?=", "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?X?abc?=", "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?Q?a=4?=", "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?Q?a=G1?=", "mime: invalid hex byte 0x47"},
      {"=?utf-8?Q?tab\x01?=", "mime: invalid RFC 2047 encoded-word"},
      {"=?utf-8?B?abc?=", "illegal base64 data: length is not a multiple of 4"},
      {"=?utf-8?B?ab=c?=", "illegal base64 data at input byte 2"},
      {"=?utf-8?B?a===?=", "illegal base64 data at input byte 1"},
      {"=?koi8-r?Q?abc?=", "mime: unhandled charset \"koi8-r\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Result<std::string> got = DecodeEncodedWord(c.word);
    // The decoded text is printed only if decoding unexpectedly succeeded, which is when `got` has
    // a value to read.
    ASSERT_FALSE(got.ok()) << *got;
    EXPECT_EQ(c.want, got.error().text());
  }
}

}  // namespace
}  // namespace pr::cluster
