/*
 * Tests which header names and values are refused, and with which exact error text. Both tests go
 * through one helper that puts a single field behind a harmless one and reduces the result to a
 * string.
 */
#include "http/header_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace pr::http {
namespace {

// Gives the error text, or an empty string when the headers pass, so a case that wants "" expects
// success. The field under test comes second, which shows that the check goes on past a good one.
std::string Checked(const std::string& name, const std::string& value) {
  HttpHeaders headers;
  headers.Add("Accept", "*/*");
  headers.Add(name, value);
  Result<void> checked = CheckHeaderSafety(headers);
  return checked.ok() ? "" : checked.error().text();
}

TEST(HeaderSafetyTest, RefusesControlBytesWithoutShowingTheValue) {
  struct Case {
    std::string name, value, want;
  } cases[] = {
      {"Authorization", "Bearer canary-SECRET\n",
       "invalid header field value for \"Authorization\""},
      {"Authorization", "Basic a\rb", "invalid header field value for \"Authorization\""},
      {"Impersonate-User", std::string("ja\0ne", 5),
       "invalid header field value for \"Impersonate-User\""},
      {"Impersonate-User", "ja\x01ne", "invalid header field value for \"Impersonate-User\""},
      {"Authorization", "Bearer x\x7f", "invalid header field value for \"Authorization\""},
      {"Bad Name", "v", "invalid header field name \"Bad Name\""},
      {"", "v", "invalid header field name \"\""},
      {"User-Agent", "tab\tand blank are fine", ""},
      {"Impersonate-Extra-a%20b", "", ""},
      {"Impersonate-User", "j\xc3\xa4ne \x80\xff", ""},  // bytes above 0x7F are not control bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.value);
    EXPECT_EQ(Checked(c.name, c.value), c.want);
  }
}

TEST(HeaderSafetyTest, EveryControlByteButTabIsRefused) {
  std::string control;
  // The loop stops at 0x1F, so b stays in range whether char is signed or not.
  for (char b = 0x00; b < 0x20; ++b) {
    if (b != '\t') control += b;
  }
  control += '\x7f';
  for (char b : control) {
    SCOPED_TRACE(static_cast<int>(b));
    // Appending b as a char keeps a NUL inside the value, where a C string would end at it.
    EXPECT_EQ(Checked("X-Value", std::string("a") + b + "b"),
              "invalid header field value for \"X-Value\"");
  }
  // Space and tilde are the printable bytes next to the refused 0x1F and 0x7F.
  EXPECT_EQ(Checked("X-Value", " !~\t"), "");
}

}  // namespace
}  // namespace pr::http
