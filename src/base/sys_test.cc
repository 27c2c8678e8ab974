/*
 * Runs the system wrappers against the real file system and environment. File tests work in a
 * temporary directory owned by the fixture and compare whole error texts, path included; the
 * environment tests need no directory and use a plain TEST. Both the working directory and the
 * environment belong to the whole process, so the tests that change them put them back or unset
 * them.
 */
#include "base/sys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/temp_dir_test_util.h"

namespace pr {
namespace {

// A fresh directory under the temporary directory, removed afterwards.
class SysTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string WriteFile(const std::string& name, const std::string& content) {
    return tmp_.Write(name, content, 0600);
  }
  TempDir tmp_;
  // Must stay declared after tmp_: members are initialised in declaration order, and this one
  // reads tmp_.path().
  const std::string dir_ = tmp_.path();
};

TEST_F(SysTest, ReadWholeFile) {
  // With the 6 bytes added below this makes 100006, more than six times the 16384-byte read
  // buffer, so the content has to be joined from several reads.
  std::string big(100000, 'x');
  // The explicit length keeps the leading NUL, which would otherwise end the literal at once; it
  // shows that content is not treated as a C string.
  big += std::string("\0tail\n", 6);
  const std::string path = WriteFile("big", big);
  Result<std::string> got = ReadWholeFile(path);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, big);

  Result<std::string> empty = ReadWholeFile(WriteFile("empty", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

TEST_F(SysTest, FileErrors) {
  const std::string missing = dir_ + "/missing";
  Result<std::string> read_missing = ReadWholeFile(missing);
  ASSERT_FALSE(read_missing.ok());
  EXPECT_EQ(read_missing.error().text(), "open " + missing + ": no such file or directory");
  // The detail lets callers tell a missing file by its errno without parsing the text.
  const FileError* detail = read_missing.error().Find<FileError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->op, "open");
  EXPECT_EQ(detail->path, missing);
  EXPECT_EQ(detail->errnum, ENOENT);

  // Opening a directory read-only succeeds, so the error names "read" and not "open".
  Result<std::string> read_dir = ReadWholeFile(dir_);
  ASSERT_FALSE(read_dir.ok());
  EXPECT_EQ(read_dir.error().text(), "read " + dir_ + ": is a directory");

  Result<FileStatus> stat_missing = StatPath(missing);
  ASSERT_FALSE(stat_missing.ok());
  EXPECT_EQ(stat_missing.error().text(), "stat " + missing + ": no such file or directory");

  const std::string file = WriteFile("f", "x");
  // A path that goes on below a regular file gives ENOTDIR, a different reason from the ENOENT of
  // a missing name.
  Result<FileStatus> under_file = StatPath(file + "/x");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().text(), "stat " + file + "/x: not a directory");

  Result<void> readable_missing = CheckReadable(missing);
  ASSERT_FALSE(readable_missing.ok());
  EXPECT_EQ(readable_missing.error().text(), "open " + missing + ": no such file or directory");
}

TEST_F(SysTest, StatAndReadable) {
  const std::string file = WriteFile("f", "x");
  Result<FileStatus> f = StatPath(file);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->is_directory);
  Result<FileStatus> d = StatPath(dir_);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d->is_directory);
  EXPECT_TRUE(CheckReadable(file).ok());
}

TEST_F(SysTest, CurrentDirectory) {
  Result<std::string> before = CurrentDirectory();
  ASSERT_TRUE(before.ok());
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(::chdir((dir_ + "/sub").c_str()), 0);
  Result<std::string> inside = CurrentDirectory();
  // Go back before checking `inside`: a failed assertion returns from the test, and later tests
  // would then run in a directory that is about to be removed.
  ASSERT_EQ(::chdir(before->c_str()), 0);
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(*inside, dir_ + "/sub");
}

TEST(SysEnvTest, LookupEnvTellsUnsetFromEmpty) {
  ::setenv("PR_SYS_TEST_VAR", "", 1);
  // Set but empty must give an empty string, not nullopt; GetEnv cannot show this difference.
  EXPECT_EQ(LookupEnv("PR_SYS_TEST_VAR"), std::optional<std::string>(""));
  ::setenv("PR_SYS_TEST_VAR", "a=b", 1);
  EXPECT_EQ(LookupEnv("PR_SYS_TEST_VAR"), std::optional<std::string>("a=b"));
  EXPECT_EQ(GetEnv("PR_SYS_TEST_VAR"), "a=b");
  ::unsetenv("PR_SYS_TEST_VAR");
  EXPECT_EQ(LookupEnv("PR_SYS_TEST_VAR"), std::nullopt);
  EXPECT_EQ(GetEnv("PR_SYS_TEST_VAR"), "");
}

TEST(SysEnvTest, SystemErrorTextIsLowerCase) {
  EXPECT_EQ(SystemErrorText(ENOENT), "no such file or directory");
  EXPECT_EQ(SystemErrorText(EACCES), "permission denied");
  EXPECT_EQ(SystemErrorText(EISDIR), "is a directory");
}

}  // namespace
}  // namespace pr
