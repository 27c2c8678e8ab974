/*
 * Resolves a table of Location values against one base URL and compares the full result, then
 * checks the error for a value that does not parse.
 */
#include "http/redirect_target.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

TEST(ResolveRedirectTest, References) {
  // Has a port, a deep path, a query and a fragment, so each row shows which of them survive; the
  // fragment appears in no result.
  const std::string base = "https://10.0.0.1:6443/apis/traefik.io/v1alpha1/x?y=1#f";
  struct Case {
    const char* location;
    const char* want;
  } cases[] = {
      {"https://other.test/a", "https://other.test/a"},
      {"//other.test:8443/b?c", "https://other.test:8443/b?c"},
      {"/version", "https://10.0.0.1:6443/version"},
      {"/a/./b/../c", "https://10.0.0.1:6443/a/c"},
      {"z", "https://10.0.0.1:6443/apis/traefik.io/v1alpha1/z"},
      {"../up/", "https://10.0.0.1:6443/apis/traefik.io/up/"},
      {"?q=2", "https://10.0.0.1:6443/apis/traefik.io/v1alpha1/x?q=2"},
      {"", "https://10.0.0.1:6443/apis/traefik.io/v1alpha1/x?y=1"},
      {"/p#frag", "https://10.0.0.1:6443/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Result<std::string> got = ResolveRedirect(base, c.location);
    // Stops the test on failure, because the next line reads the value.
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ResolveRedirectTest, NotAUrl) {
  // The IPv6 bracket is never closed, so parsing fails; the error quotes the value as it came.
  Result<std::string> got = ResolveRedirect("https://a.test/", "http://[::1");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "failed to parse Location header \"http://[::1\"");
}

}  // namespace
}  // namespace pr::http
