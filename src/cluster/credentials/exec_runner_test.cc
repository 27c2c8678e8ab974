/*
 * Checks the environment and search helpers on in-memory data, and the real process runner against
 * actual child processes. The helper tests are tables of inputs and wanted results, with a lambda
 * over a fixed set of paths taking the place of the file system. The runner tests start /bin/sh
 * scripts, two of which look into /proc, and compare what the child printed, how it ended or the
 * exact text of a start failure. Files they need go into a temporary directory held by the
 * fixture, so each test works on paths of its own.
 */
#include "cluster/credentials/exec_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "base/temp_dir_test_util.h"

namespace pr::cluster {
namespace {

// The third case shows place and value decided apart: B=1, B=2, A=3, B=4 added to A=1 give A=3,
// B=4, because A keeps the first place and B takes its last value.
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

// PAT must give nullopt although PATH and PATHX begin with it, so names have to be compared whole.
// "EMPTY=" gives an empty string, which is a value and not the same as nullopt.
TEST(EnvironmentValueTest, FindsTheLastEntryOfTheName) {
  std::vector<std::string> env = {"PATHX=no", "PATH=/a", "P=no", "PATH=/b", "EMPTY="};
  EXPECT_EQ("/b", EnvironmentValue(env, "PATH"));
  EXPECT_EQ("", EnvironmentValue(env, "EMPTY"));
  EXPECT_EQ(std::nullopt, EnvironmentValue(env, "PAT"));
}

TEST(FindInPathTest, SearchesAbsoluteDirectoriesInOrder) {
  // "./tool" and "rel/tool" are listed on purpose: a search that joined "." or "rel" with the name
  // would find them and fail the last two cases. Since the set matches exact strings, "/usr/bin/"
  // with its trailing slash must also give "/usr/bin/other" with a single slash.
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

class RealExecSystemTest : public ::testing::Test {
 protected:
  // The tests build paths by appending to dir_; with an empty value, dir_ + "/missing" would point
  // into the root directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // The script sees only this PATH and nothing from the test's own environment. The last field
  // leaves pass_stdin off, so the child reads /dev/null.
  static ProcessSpec Shell(const std::string& script) {
    return ProcessSpec{"/bin/sh", {"sh", "-c", script}, {"PATH=/usr/bin:/bin"}, false};
  }
  std::string WriteFile(const std::string& name, const std::string& content, mode_t mode) {
    return tmp_.Write(name, content, mode);
  }

  // Must stay declared before dir_, which is initialised from it; members are built in the order
  // of declaration.
  TempDir tmp_;
  const std::string dir_ = tmp_.path();
};

// "$$" is the shell's own process id, so the third script ends its shell by a signal and the exit
// code becomes -1. TWO=two=2 must arrive as the value "two=2", split at the first "=" only.
TEST_F(RealExecSystemTest, CapturesOutputAndExitStatus) {
  struct Case {
    const char* script;
    std::string output;
    int exit_code;
  } cases[] = {
      {"printf 'a b\\n'; printf ignored >&2", "a b\n", 0},
      {"printf partial; exit 3", "partial", 3},
      {"kill -TERM $$", "", -1},
      {"printf '%s|%s' \"$ONE\" \"$TWO\"", "1|two=2", 0},
      {"readlink /proc/self/fd/0", "/dev/null\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessSpec spec = Shell(c.script);
    spec.env.push_back("ONE=1");
    spec.env.push_back("TWO=two=2");
    Result<ProcessExit> got = RealExecSystem().Run(spec);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.output, got->output);
    EXPECT_EQ(c.exit_code, got->exit_code);
  }
}

TEST_F(RealExecSystemTest, ReadsLargeOutputWhole) {
  // Far more than a pipe holds: the child would block for ever if the output were read only
  // after it ended.
  Result<ProcessExit> got = RealExecSystem().Run(Shell("head -c 3000000 /dev/zero; exit 4"));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(3000000u, got->output.size());
  // The status after the output shows that the child's exit is still collected once everything has
  // been read.
  EXPECT_EQ(4, got->exit_code);
}

TEST_F(RealExecSystemTest, PassesOnlyTheStandardDescriptors) {
  int leak = ::open("/dev/null", O_RDONLY);  // inheritable: no O_CLOEXEC
  // Descriptors 0-2 are handed to the child anyway, so a lower number would prove nothing.
  ASSERT_GE(leak, 3);
  Result<ProcessExit> got =
      RealExecSystem().Run(Shell("[ -e /proc/self/fd/" + std::to_string(leak) + " ] && echo open"));
  ::close(leak);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ("", got->output);
  // With the descriptor absent the "[" test fails with status 1, "&&" skips the echo, and the
  // shell ends with that status.
  EXPECT_EQ(1, got->exit_code);
}

// The directory is refused by the system as not being a regular file, whatever its mode. The
// "binary" file has its execute bit but neither a "#!" line nor a known program format, so it gets
// as far as the format check.
TEST_F(RealExecSystemTest, StartFailuresNameThePath) {
  std::string not_executable = WriteFile("plain", "#!/bin/sh\necho hi\n", 0644);
  std::string no_interpreter = WriteFile("binary", "\x7f\x01garbage", 0755);
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {dir_ + "/missing", "fork/exec " + dir_ + "/missing: no such file or directory"},
      {not_executable, "fork/exec " + not_executable + ": permission denied"},
      {dir_, "fork/exec " + dir_ + ": permission denied"},
      {no_interpreter, "fork/exec " + no_interpreter + ": exec format error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // argv[0] is "x" here, so the wanted texts also show that the message takes its name from the
    // path and not from argv.
    Result<ProcessExit> got = RealExecSystem().Run(ProcessSpec{c.path, {"x"}, {}, false});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(c.want, got.error().text());
  }
}

TEST_F(RealExecSystemTest, IsExecutableFile) {
  std::string script = WriteFile("script", "#!/bin/sh\n", 0755);
  std::string plain = WriteFile("plain", "", 0644);
  EXPECT_TRUE(RealExecSystem().IsExecutableFile(script));
  EXPECT_FALSE(RealExecSystem().IsExecutableFile(plain));
  // A directory normally has execute bits too, so a check of permissions alone would accept it.
  EXPECT_FALSE(RealExecSystem().IsExecutableFile(dir_));
  EXPECT_FALSE(RealExecSystem().IsExecutableFile(dir_ + "/missing"));
}

}  // namespace
}  // namespace pr::cluster
