#include "cluster/call/media_type.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

TEST(MediaTypeTest, Parses) {
  using Params = std::map<std::string, std::string>;
  struct Case {
    const char* value;
    const char* type;
    Params params;
  } cases[] = {
      {"application/json", "application/json", {}},
      {" Text/HTML ; Charset=utf-8", "text/html", {{"charset", "utf-8"}}},
      {"text/html;charset=utf-8;", "text/html", {{"charset", "utf-8"}}},
      {"text/plain; charset = \"utf-8\"", "text/plain", {{"charset", "utf-8"}}},
      {"a/b; x=\"q\\\"t;d\"; y=z", "a/b", {{"x", "q\"t;d"}, {"y", "z"}}},
      {"a/b; x=1; X=1", "a/b", {{"x", "1"}}},
      {"application/vnd.kubernetes.protobuf;stream=watch",
       "application/vnd.kubernetes.protobuf",
       {{"stream", "watch"}}},
      {"a/b; x=\"\"", "a/b", {{"x", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<MediaType> got = ParseMediaType(c.value);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.type, got->type);
    EXPECT_EQ(c.params, got->params);
  }
}

TEST(MediaTypeTest, Errors) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"", "mime: no media type"},
      {"  ; charset=utf-8", "mime: no media type"},
      {"/json", "mime: no media type"},
      {"json", "mime: expected slash after first token"},
      {"text html", "mime: expected slash after first token"},
      {"text/", "mime: expected token after slash"},
      {"text/html/x", "mime: unexpected content after media subtype"},
      {"text/ht ml", "mime: unexpected content after media subtype"},
      {"text/html; charset", "mime: invalid media parameter"},
      {"text/html; charset=", "mime: invalid media parameter"},
      {"text/html; =utf-8", "mime: invalid media parameter"},
      {"text/html;; charset=utf-8", "mime: invalid media parameter"},
      {"text/html; charset=\"utf-8", "mime: invalid media parameter"},
      {"text/html; charset=\"a\nb\"", "mime: invalid media parameter"},
      {"text/html; charset=utf-8 x", "mime: invalid media parameter"},
      {"text/html; a=1; A=2", "mime: duplicate parameter name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<MediaType> got = ParseMediaType(c.value);
    ASSERT_FALSE(got.ok()) << got->type;
    EXPECT_EQ(c.want, got.error().text());
  }
}

}  // namespace
}  // namespace pr::cluster
