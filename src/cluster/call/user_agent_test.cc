/*
 * Checks the whole user agent string, first with the built-in stamps over several program paths,
 * then with explicit stamps over one path. The expected texts spell out linux/amd64, so they match
 * only on a build for that target.
 */
#include "cluster/call/user_agent.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

// A trailing slash is ignored, so dir/tool/ gives tool, while the root path is its own base name:
// "/" plus the separator makes the text begin with "//".
TEST(UserAgentTest, DefaultFromInvocationPath) {
  struct Case {
    const char* argv0;
    const char* want;
  } cases[] = {
      {"/usr/local/bin/xyz", "xyz/v0.0.0 (linux/amd64) kubernetes/$Format"},
      {"./bin/xyz", "xyz/v0.0.0 (linux/amd64) kubernetes/$Format"},
      {"publish-route", "publish-route/v0.0.0 (linux/amd64) kubernetes/$Format"},
      {"dir/tool/", "tool/v0.0.0 (linux/amd64) kubernetes/$Format"},
      {"", "unknown/v0.0.0 (linux/amd64) kubernetes/$Format"},
      {"/", "//v0.0.0 (linux/amd64) kubernetes/$Format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    EXPECT_EQ(c.want, DefaultUserAgent(c.argv0));
  }
}

TEST(UserAgentTest, StampsAreCutAndEmptyStampsAreUnknown) {
  struct Case {
    const char* version;
    const char* commit;
    const char* want;
  } cases[] = {
      {"v1.2.3-rc.1+abc", "0123456789abcdef", "a/v1.2.3 (linux/amd64) kubernetes/0123456"},
      {"v1.2.3", "abc", "a/v1.2.3 (linux/amd64) kubernetes/abc"},
      {"", "", "a/unknown (linux/amd64) kubernetes/unknown"},
      {"-dirty", "1234567", "a/unknown (linux/amd64) kubernetes/1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.commit);
    EXPECT_EQ(c.want, BuildUserAgent("/x/a", c.version, c.commit));
  }
}

}  // namespace
}  // namespace pr::cluster
