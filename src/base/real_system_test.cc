/*
 * Runs the System from NewRealSystem() against the live operating system: real files, devices,
 * pipes, the environment and spawned shells, with no fake in between. Both fixtures pair a System
 * with a TempDir, write their input files there and compare results and error texts word for word,
 * so the wording of messages is part of what is checked. The process tests follow a shell script
 * through Run, from its environment and descriptors to its captured output, exit code and reaping.
 * The working directory and the environment belong to the whole process, so the tests that change
 * them put them back.
 */
#include "base/real_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/temp_dir_test_util.h"

namespace pr {
namespace {

// A fresh directory under the temporary directory, removed afterwards.
class RealSystemFileTest : public ::testing::Test {
 protected:
  // An assertion that fails in SetUp keeps the test body from running, so no test goes on to build
  // paths such as "/missing" from an empty dir_.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string WriteFile(const std::string& name, const std::string& content) {
    return tmp_.Write(name, content, 0600);
  }
  std::unique_ptr<System> system_ = NewRealSystem();
  TempDir tmp_;
  // Must stay below tmp_: members are initialised in the order they are declared, and this one
  // reads tmp_.
  const std::string dir_ = tmp_.path();
};

TEST(RealMonotonicClockTest, ReadsTheSteadyClock) {
  // The two direct clock readings bracket the one under test, which could fall outside them if it
  // came from another clock.
  auto before = std::chrono::steady_clock::now();
  auto read = RealMonotonicClock().MonotonicNow();
  EXPECT_LE(before, read);
  EXPECT_LE(read, std::chrono::steady_clock::now());
  // Both calls must give the same object, as callers hold a reference that has to stay valid.
  EXPECT_EQ(&RealMonotonicClock(), &RealMonotonicClock());
}

TEST_F(RealSystemFileTest, ReadFile) {
  std::string big(100000, 'x');
  // The explicit length 6 keeps the leading NUL, at which a plain literal would end; the file is
  // 100006 bytes, and a reader that treated content as a C string would lose the tail.
  big += std::string("\0tail\n", 6);
  const std::string path = WriteFile("big", big);
  Result<std::string> got = system_->ReadFile(path, kReadLimit);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, big);

  // An empty file claims size 0, so it is read like input of unknown size, and the first read
  // already reports the end. That is success with "", not an error.
  Result<std::string> empty = system_->ReadFile(WriteFile("empty", ""), kReadLimit);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
}

TEST_F(RealSystemFileTest, ReadFileSizesItsBufferFromTheFile) {
  // A regular file goes into one buffer of its own size and the byte that sees its end, not
  // one grown by doubling (which would hold up to twice the file).
  const std::string content(300000, 'y');
  Result<std::string> got = system_->ReadFile(WriteFile("sized", content), kReadLimit);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, content);
  // ReadUpTo starts with 300001 bytes: one read fills 300000, the next asks for the last byte and
  // gets 0. The capacity also shows that the buffer was handed on without growing.
  EXPECT_LE(got->capacity(), content.size() + 1);

  // What a file claims does not limit what is read: /proc files claim no size at all.
  Result<std::string> status = system_->ReadFile("/proc/self/status", kReadLimit);
  ASSERT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(status->rfind("Name:", 0), 0u) << *status;
}

TEST_F(RealSystemFileTest, ReadFileStopsAtItsLimit) {
  // At the limit the file is read whole; one byte more fails, naming the file and the limit.
  const std::string path = WriteFile("five", "12345");
  Result<std::string> at = system_->ReadFile(path, 5);
  ASSERT_TRUE(at.ok()) << at.error().text();
  EXPECT_EQ(*at, "12345");
  // With limit 4 the buffer is min(5, 4) + 1 = 5 bytes; the read returns 5, which is over 4, so
  // the content is dropped and the call fails.
  Result<std::string> over = system_->ReadFile(path, 4);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "read " + path + ": file too large (more than 4 bytes)");
  // The typed detail lets a caller tell this case by EFBIG without parsing the text.
  const FileError* detail = over.error().Find<FileError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->errnum, EFBIG);

  // Devices and pipes are read by their content: there is no size to trust.
  Result<std::string> zeros = system_->ReadFile("/dev/zero", kReadLimit);
  ASSERT_FALSE(zeros.ok());
  EXPECT_EQ(zeros.error().text(), "read /dev/zero: file too large (more than 16 MiB)");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "piped", 5), 5);
  ::close(fds[1]);
  // The write end has to be closed by now. After the 5 bytes ReadUpTo reads once more to find the
  // end, and that read would block while a writer remained.
  Result<std::string> piped = system_->ReadFile("/dev/fd/" + std::to_string(fds[0]), 5);
  ::close(fds[0]);
  ASSERT_TRUE(piped.ok()) << piped.error().text();
  EXPECT_EQ(*piped, "piped");
}

TEST_F(RealSystemFileTest, FileErrors) {
  const std::string missing = dir_ + "/missing";
  Result<std::string> read_missing = system_->ReadFile(missing, kReadLimit);
  ASSERT_FALSE(read_missing.ok());
  EXPECT_EQ(read_missing.error().text(), "open " + missing + ": no such file or directory");
  const FileError* detail = read_missing.error().Find<FileError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->op, "open");
  EXPECT_EQ(detail->path, missing);
  EXPECT_EQ(detail->errnum, ENOENT);

  // Opening a directory read-only succeeds and only the read fails, hence "read" in the message
  // where the missing file gave "open".
  Result<std::string> read_dir = system_->ReadFile(dir_, kReadLimit);
  ASSERT_FALSE(read_dir.ok());
  EXPECT_EQ(read_dir.error().text(), "read " + dir_ + ": is a directory");

  Result<FileStatus> stat_missing = system_->Stat(missing);
  ASSERT_FALSE(stat_missing.ok());
  EXPECT_EQ(stat_missing.error().text(), "stat " + missing + ": no such file or directory");

  const std::string file = WriteFile("f", "x");
  // A regular file used as a directory gives ENOTDIR, which must stay distinct from a missing
  // file.
  Result<FileStatus> under_file = system_->Stat(file + "/x");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().text(), "stat " + file + "/x: not a directory");

  Result<void> readable_missing = system_->CheckReadable(missing);
  ASSERT_FALSE(readable_missing.ok());
  EXPECT_EQ(readable_missing.error().text(), "open " + missing + ": no such file or directory");
}

TEST_F(RealSystemFileTest, StatAndReadable) {
  const std::string file = WriteFile("f", "x");
  Result<FileStatus> f = system_->Stat(file);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->is_directory);
  Result<FileStatus> d = system_->Stat(dir_);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d->is_directory);
  EXPECT_TRUE(system_->CheckReadable(file).ok());
}

TEST_F(RealSystemFileTest, AbsolutePath) {
  Result<std::string> before = system_->AbsolutePath(".");
  ASSERT_TRUE(before.ok());
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(::chdir((dir_ + "/sub").c_str()), 0);
  Result<std::string> inside = system_->AbsolutePath("x/../y");
  Result<std::string> up = system_->AbsolutePath("../z");
  Result<std::string> absolute = system_->AbsolutePath("/a/./b");
  // Goes back before the results are checked, so that a failed assertion cannot leave later tests
  // inside a directory that TempDir removes.
  ASSERT_EQ(::chdir(before->c_str()), 0);
  ASSERT_TRUE(inside.ok());
  EXPECT_EQ(*inside, dir_ + "/sub/y");
  EXPECT_EQ(*up, dir_ + "/z");
  EXPECT_EQ(*absolute, "/a/./b") << "an absolute path is taken as it is";
}

TEST(RealSystemEnvTest, LookupEnvTellsUnsetFromEmpty) {
  std::unique_ptr<System> system = NewRealSystem();
  ::setenv("PR_SYS_TEST_VAR", "", 1);
  EXPECT_EQ(system->LookupEnv("PR_SYS_TEST_VAR"), std::optional<std::string>(""));
  ::setenv("PR_SYS_TEST_VAR", "a=b", 1);
  // Only the first "=" separates name from value; later ones belong to the value.
  EXPECT_EQ(system->LookupEnv("PR_SYS_TEST_VAR"), std::optional<std::string>("a=b"));
  std::vector<std::string> env = system->Environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "PR_SYS_TEST_VAR=a=b"), env.end());
  ::unsetenv("PR_SYS_TEST_VAR");
  EXPECT_EQ(system->LookupEnv("PR_SYS_TEST_VAR"), std::nullopt);
}

TEST(RealSystemEnvTest, SystemErrorTextIsLowerCase) {
  // The C library's own texts begin with a capital, while these are appended after a prefix such
  // as "open <path>: ".
  EXPECT_EQ(SystemErrorText(ENOENT), "no such file or directory");
  EXPECT_EQ(SystemErrorText(EACCES), "permission denied");
  EXPECT_EQ(SystemErrorText(EISDIR), "is a directory");
}

class RealSystemProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  static ProcessSpec Shell(const std::string& script) {
    // The environment given here replaces that of the test process, so a script sees PATH and what
    // a test adds. The final false withholds standard input, which Run then opens as /dev/null.
    return ProcessSpec{"/bin/sh", {"sh", "-c", script}, {"PATH=/usr/bin:/bin"}, false};
  }
  std::string WriteFile(const std::string& name, const std::string& content, mode_t mode) {
    return tmp_.Write(name, content, mode);
  }

  std::unique_ptr<System> system_ = NewRealSystem();
  TempDir tmp_;
  const std::string dir_ = tmp_.path();
};

TEST_F(RealSystemProcessTest, CapturesOutputAndExitStatus) {
  // The cases cover, in turn: standard error stays out of the output, output is kept when the exit
  // status is not 0, death by a signal reads as -1, a value may contain "=", and standard input is
  // /dev/null.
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
    Result<ProcessExit> got = system_->Run(spec);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.output, got->output);
    EXPECT_EQ(c.exit_code, got->exit_code);
  }
}

TEST_F(RealSystemProcessTest, ReadsLargeOutputWhole) {
  // Far more than a pipe holds: the child would block for ever if the output were read only
  // after it ended.
  Result<ProcessExit> got = system_->Run(Shell("head -c 3000000 /dev/zero; exit 4"));
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(3000000u, got->output.size());
  EXPECT_EQ(4, got->exit_code);
}

TEST_F(RealSystemProcessTest, OutputStopsAtItsLimitAndTheProgramIsKilled) {
  ProcessSpec at = Shell("printf 1234567890");
  at.output_limit = 10;
  Result<ProcessExit> whole = system_->Run(at);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ("1234567890", whole->output);

  // A program that ignores SIGPIPE and writes for ever: only the kill ends it.
  const std::string pid_file = dir_ + "/pid";
  // The shell records its own process id before the loop starts, so the file is there once any
  // output has arrived.
  ProcessSpec endless = Shell("echo $$ >" + pid_file + "; trap '' PIPE; while :; do echo x; done");
  endless.output_limit = 10;
  Result<ProcessExit> cut = system_->Run(endless);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ("read plugin output: output too large (more than 10 bytes)", cut.error().text());
  Result<std::string> pid = system_->ReadFile(pid_file, kReadLimit);
  ASSERT_TRUE(pid.ok()) << pid.error().text();
  // Signal 0 only asks whether the process exists. A killed child that nobody waited for would
  // still be found, so ESRCH proves the waitpid as well as the kill.
  EXPECT_EQ(::kill(std::stoi(*pid), 0), -1);  // reaped: no such process any more
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(RealSystemProcessTest, PassesOnlyTheStandardDescriptors) {
  int leak = ::open("/dev/null", O_RDONLY);  // inheritable: no O_CLOEXEC
  // Descriptors 0 to 2 stay open in the child, so the probe means something only from 3 up, where
  // Run closes them.
  ASSERT_GE(leak, 3);
  Result<ProcessExit> got =
      system_->Run(Shell("[ -e /proc/self/fd/" + std::to_string(leak) + " ] && echo open"));
  ::close(leak);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ("", got->output);
  // The status is that of the failed "[" test, which also kept echo from running; a leaked
  // descriptor would give "open" and 0.
  EXPECT_EQ(1, got->exit_code);
}

TEST_F(RealSystemProcessTest, StartFailuresNameThePath) {
  std::string not_executable = WriteFile("plain", "#!/bin/sh\necho hi\n", 0644);
  // Executable by mode but neither a "#!" script nor a program image, so the exec itself fails;
  // Run does not fall back to a shell.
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
    // The failure has to come back from Run as an error, not as a ProcessExit with some exit code.
    Result<ProcessExit> got = system_->Run(ProcessSpec{c.path, {"x"}, {}, false});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(c.want, got.error().text());
  }
}

TEST_F(RealSystemProcessTest, IsExecutableFile) {
  std::string script = WriteFile("script", "#!/bin/sh\n", 0755);
  std::string plain = WriteFile("plain", "", 0644);
  EXPECT_TRUE(system_->IsExecutableFile(script));
  EXPECT_FALSE(system_->IsExecutableFile(plain));
  // Directories commonly carry execute bits, meaning search, so the permission check alone would
  // accept this one; the regular-file check rejects it.
  EXPECT_FALSE(system_->IsExecutableFile(dir_));
  EXPECT_FALSE(system_->IsExecutableFile(dir_ + "/missing"));
}

}  // namespace
}  // namespace pr
