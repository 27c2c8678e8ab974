#include "cluster/credentials/exec_environment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pr::cluster {
namespace {

TEST(MergeEnvironmentTest, LaterEntriesWin) {
  struct Case {
    const char* name;
    std::vector<std::string> base;
    std::vector<std::string> additions;
    std::vector<std::string> want;
  } cases[] = {
      {"appended", {"A=1", "B=2"}, {"C=3"}, {"A=1", "B=2", "C=3"}},
      {"addition replaces own variable in place", {"A=1", "B=2"}, {"A=x"}, {"A=x", "B=2"}},
      {"last addition wins", {"A=1"}, {"B=1", "B=2", "A=3", "B=4"}, {"A=3", "B=4"}},
      {"repeat in own environment", {"A=1", "A=2"}, {}, {"A=2"}},
      {"empty value and value with =", {"A=1"}, {"A=", "B=c=d"}, {"A=", "B=c=d"}},
      {"name is what precedes the first =", {"A=B=1"}, {"A=2"}, {"A=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, MergeEnvironment(c.base, c.additions));
  }
}

TEST(EnvironmentValueTest, FindsTheLastEntryOfTheName) {
  std::vector<std::string> env = {"PATHX=no", "PATH=/a", "P=no", "PATH=/b", "EMPTY="};
  EXPECT_EQ("/b", EnvironmentValue(env, "PATH"));
  EXPECT_EQ("", EnvironmentValue(env, "EMPTY"));
  EXPECT_EQ(std::nullopt, EnvironmentValue(env, "PAT"));
}

TEST(FindInPathTest, SearchesAbsoluteDirectoriesInOrder) {
  const std::set<std::string> files = {"/opt/bin/tool", "/usr/bin/tool", "/usr/bin/other",
                                       "./tool",        "rel/tool",      "/root/tool"};
  auto exists = [&](const std::string& p) { return files.count(p) > 0; };
  struct Case {
    const char* path_var;
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"/usr/bin:/opt/bin", "tool", "/usr/bin/tool"},
      {"/opt/bin:/usr/bin", "tool", "/opt/bin/tool"},
      {"/nope:/usr/bin/", "other", "/usr/bin/other"},
      {"/usr/bin", "missing", std::nullopt},
      {"", "tool", std::nullopt},
      {":.:rel", "tool", std::nullopt},
      {"rel::/root", "tool", "/root/tool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path_var) + " " + c.name);
    EXPECT_EQ(c.want, FindInPath(c.name, c.path_var, exists));
  }
}

}  // namespace
}  // namespace pr::cluster
