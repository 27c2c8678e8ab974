/*
 * Feeds raw header lines to a ResponseHead and checks the fields that come out. The first test
 * covers an interim answer, folding, repeated names and a line without a colon; the second covers
 * the filtering for decoded bodies.
 */
#include "http/response_head.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

std::vector<std::pair<std::string, std::string>> Fields(const HttpHeaders& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const HttpHeader& h : headers.all()) out.emplace_back(h.name, h.value);
  return out;
}

TEST(ResponseHeadTest, InterimAnswersAreForgottenAndFoldsJoined) {
  ResponseHead head;
  // Pairs each line with the result AddLine must give: the blank line after 100 does not end the
  // head, the one after 201 does.
  std::vector<std::pair<std::string, bool>> lines = {
      {"HTTP/1.1 100 Continue\r\n", false},
      {"X-Interim: 1\r\n", false},
      {"\r\n", false},
      {"HTTP/1.1 201 Created\r\n", false},
      {"Content-Type:  application/json \r\n", false},
      {"Warning: 299 - \"a\"\r\n", false},
      {"\t \"b\"\r\n", false},
      {"Warning: 299 - \"c\"\r\n", false},
      {"no colon here\r\n", false},
      {"\r\n", true},
  };
  for (const auto& [line, ends] : lines) EXPECT_EQ(head.AddLine(line), ends) << line;
  EXPECT_TRUE(head.complete());
  EXPECT_EQ(head.status(), 201);
  EXPECT_EQ(head.protocol(), "HTTP/1.1");
  using P = std::pair<std::string, std::string>;
  // X-Interim went with the 100 head, the fold joined the Warning just before it, and the second
  // Warning stays a field of its own.
  EXPECT_EQ(Fields(head.Headers()), (std::vector<P>{{"Content-Type", "application/json"},
                                                    {"Warning", "299 - \"a\" \"b\""},
                                                    {"Warning", "299 - \"c\""}}));
}

TEST(ResponseHeadTest, DecodedBodyDropsEncodingFields) {
  ResponseHead head;
  for (const char* line : {"HTTP/2 200 \r\n", "content-encoding: gzip\r\n",
                           "content-length: 43\r\n", "content-type: text/plain\r\n", "\r\n"}) {
    head.AddLine(line);
  }
  EXPECT_EQ(head.protocol(), "HTTP/2");
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Fields(head.Headers(true)), (std::vector<P>{{"content-type", "text/plain"}}));
  // Headers filters a copy, so the same head still gives its three fields when asked again without
  // decoding.
  EXPECT_EQ(Fields(head.Headers(false)).size(), 3u);

  // With no Content-Encoding the length describes the body as sent, so it must stay even with
  // decoded set.
  ResponseHead plain;
  for (const char* line : {"HTTP/2 200 \r\n", "content-length: 5\r\n", "\r\n"}) plain.AddLine(line);
  EXPECT_EQ(Fields(plain.Headers(true)), (std::vector<P>{{"content-length", "5"}}));
}

}  // namespace
}  // namespace pr::http
