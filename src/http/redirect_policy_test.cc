/*
 * Checks which statuses are followed and what the next request keeps on each kind of hop. One POST
 * with a body, credentials and neutral headers is run through a table of status and origin pairs,
 * comparing URL, method, presence of a body and the surviving header names in order. HEAD is
 * checked apart, because the table starts from a POST.
 */
#include "http/redirect_policy.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

// The impersonation names differ in letter case, so a case-sensitive prefix match would let
// impersonate-user through on a change of origin.
HttpRequest Post() {
  HttpRequest r;
  r.method = "POST";
  r.url = "https://a.test/x";
  r.body = std::make_shared<const std::string>("{}");
  r.headers.Add("Authorization", "Bearer t");
  r.headers.Add("impersonate-user", "jane");
  r.headers.Add("Impersonate-Extra-scope", "s");
  r.headers.Add("Content-Type", "application/json");
  r.headers.Add("User-Agent", "ua");
  return r;
}

std::vector<std::string> Names(const HttpRequest& r) {
  std::vector<std::string> names;
  for (const HttpHeader& h : r.headers.all()) names.push_back(h.name);
  return names;
}

TEST(RedirectPolicyTest, FollowedStatuses) {
  for (int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(IsFollowedRedirect(status)) << status;
  // 300, 304, 305, 306 and 309 border on followed statuses, so a check by range would fail here.
  for (int status : {200, 300, 304, 305, 306, 309, 401}) {
    EXPECT_FALSE(IsFollowedRedirect(status)) << status;
  }
}

TEST(RedirectPolicyTest, MethodBodyAndCredentials) {
  struct Case {
    int status;
    bool same_origin;
    std::string method;
    bool body;
    std::vector<std::string> headers;
  } cases[] = {
      {307,
       true,
       "POST",
       true,
       {"Authorization", "impersonate-user", "Impersonate-Extra-scope", "Content-Type",
        "User-Agent"}},
      {308, false, "POST", true, {"Content-Type", "User-Agent"}},
      {303,
       true,
       "GET",
       false,
       {"Authorization", "impersonate-user", "Impersonate-Extra-scope", "User-Agent"}},
      {301, false, "GET", false, {"User-Agent"}},
      {302, false, "GET", false, {"User-Agent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.same_origin ? " same origin" : " other origin"));
    // The policy believes the flag and compares no URLs, so one location serves both kinds of
    // case.
    HttpRequest next = NextRedirectRequest(Post(), c.status, "https://b.test/y", c.same_origin);
    EXPECT_EQ(next.url, "https://b.test/y");
    EXPECT_EQ(next.method, c.method);
    EXPECT_EQ(next.body != nullptr, c.body);
    EXPECT_EQ(Names(next), c.headers);
  }
  HttpRequest head = Post();
  head.method = "HEAD";
  EXPECT_EQ(NextRedirectRequest(head, 302, "https://a.test/z", true).method, "HEAD");
}

}  // namespace
}  // namespace pr::http
